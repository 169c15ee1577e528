#pragma once
// Cocoa scripting's command object: one instance per incoming script command, made by the
// application's scripting definition from the command's runtime class name, carrying what the
// script sent — its direct parameter, its arguments as the script named them (evaluated and raw,
// each a dictionary in the order given) and the parameters of its Apple event by four-letter
// keyword — and answering `performDefaultImplementation` with no result, a Boolean or a text. A
// command that fails sets its script error number and text, which the script sees in place of
// the result.
//
// The values a script sends are outside input: a parameter may be missing, a text or a number,
// and every reader answers "none" for a value of another kind instead of converting it. A
// command object is used by one caller at a time; `performDefaultImplementation` may run on any
// thread.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovelin::platform::appkit {

/// One value a script sent: missing, a text, a number or a Boolean.
using ScriptValue = std::variant<std::monostate, std::string, double, bool>;
/// A dictionary of arguments, in the order the script gave them.
using ScriptArguments = std::vector<std::pair<std::string, ScriptValue>>;
/// What a command answers: no result, a Boolean or a text.
using ScriptResult = std::variant<std::monostate, bool, std::string>;

/// What the scripting definition and the incoming event give a new command.
struct ScriptCommandDescription {
    /// The command's word in the scripting definition ("toggle", "move icon before").
    std::string commandName;
    /// The runtime class name the definition maps it to.
    std::string className;
    ScriptValue directParameter;
    ScriptArguments evaluatedArguments;
    ScriptArguments arguments;
    /// The Apple event's parameters by keyword ("trgt"), as text.
    std::vector<std::pair<std::string, std::string>> appleEventParameters;
};

class ScriptCommand {
  public:
    explicit ScriptCommand(ScriptCommandDescription description)
        : description_(std::move(description)) {}
    virtual ~ScriptCommand() = default;
    ScriptCommand(const ScriptCommand&) = delete;
    ScriptCommand& operator=(const ScriptCommand&) = delete;

    /// The command's work; the base does nothing and answers no result.
    virtual ScriptResult performDefaultImplementation() { return {}; }

    const ScriptCommandDescription& commandDescription() const { return description_; }
    const ScriptValue& directParameter() const { return description_.directParameter; }
    const ScriptArguments& evaluatedArguments() const { return description_.evaluatedArguments; }
    const ScriptArguments& arguments() const { return description_.arguments; }
    /// The Apple event's parameter under `keyword`, as text; none when it has none.
    std::optional<std::string> appleEventParameterString(const std::string& keyword) const;

    void setScriptErrorNumber(int number) { errorNumber_ = number; }
    void setScriptErrorString(std::string text) { errorString_ = std::move(text); }
    /// 0 while the command has not failed.
    int scriptErrorNumber() const { return errorNumber_; }
    const std::optional<std::string>& scriptErrorString() const { return errorString_; }

  private:
    ScriptCommandDescription description_;
    int errorNumber_ = 0;
    std::optional<std::string> errorString_;
};

/// The text of a value that is a text; none for anything else.
std::optional<std::string> scriptText(const ScriptValue& value);

}  // namespace tovelin::platform::appkit
