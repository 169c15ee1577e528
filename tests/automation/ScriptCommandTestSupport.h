#pragma once
// The program on the default desktop, driven as a script drives it through `tovelinctl run`: the
// fixture of the script command tests, with readers of the replies and of where each icon
// really stands.
#include <gtest/gtest.h>

#include <sstream>

#include "app/MenuBarManager.h"
#include "automation/TovelinScriptDefinition.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/LogStore.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "support/TestDesktop.h"
#include "support/TovelinProcess.h"

namespace tovelin::test {

/// One line of a zone listing, by column.
struct ZoneListingLine {
    std::string zone, movable, owner, identifier, name;
};

inline std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

class ScriptCommandsTest : public ::testing::Test {
  protected:
    ScriptCommandsTest()
        : desktop(test::defaultDesktopWithoutTopBarHost()),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)),
          program(desktop) {
        logs->setEchoesToStandardError(getenv("ECHO_LOGS") != nullptr);
    }
    ~ScriptCommandsTest() override {
        program.kill();
        platform::LogStore::install(previousLogs);
    }

    /// Launches with some icons visible and others hidden, and lets the start-up settle.
    void launch(bool alwaysHiddenSection = false) {
        TovelinSettings settings;
        settings.hasCompletedOnboarding = true;
        settings.hasCompletedHealthWizard = true;
        settings.alwaysHiddenSectionEnabled = alwaysHiddenSection;
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
        StatusBarController::setPreferredPosition(180, StatusBarController::mainAutosaveName());
        StatusBarController::setPreferredPosition(400,
                                                  StatusBarController::separatorAutosaveName());
        // The always-hidden separator where an earlier arrangement left it: icons left of it,
        // unpinned, stand in Always Hidden.
        if (alwaysHiddenSection)
            StatusBarController::setPreferredPosition(
                482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
        program.launch();
        desktop.runFor(6);
    }
    MenuBarManager& manager() { return program.manager(); }

    TovelinScriptReply run(std::vector<std::string> operands) {
        auto description = scriptCommandFromOperands(operands);
        EXPECT_TRUE(description) << description.error();
        if (!description)
            return {};
        return performTovelinScriptCommand(std::move(*description));
    }
    /// The reply's text, or its error.
    std::string text(const TovelinScriptReply& reply) {
        if (reply.errorString)
            return "error: " + *reply.errorString;
        if (const auto* t = std::get_if<std::string>(&reply.result))
            return *t;
        if (const auto* b = std::get_if<bool>(&reply.result))
            return *b ? "true" : "false";
        return "";
    }
    std::vector<ZoneListingLine> zoneLines(const char* command = "list icon zones") {
        std::vector<ZoneListingLine> lines;
        for (const auto& row : splitOn(text(run({command})), '\n')) {
            auto cols = splitOn(row, '\t');
            EXPECT_GE(cols.size(), 5u) << row;
            if (cols.size() >= 5)
                lines.push_back({cols[0], cols[1], cols[2], cols[3], cols.back()});
        }
        return lines;
    }
    /// The identifier the listing prints for the desktop's icon `name`.
    std::string idOf(const std::string& name) {
        for (const auto& line : zoneLines())
            if (line.identifier == name || line.identifier.ends_with("::axid:" + name))
                return line.identifier;
        ADD_FAILURE() << "no listing line for " << name;
        return name;
    }
    MenuBarTruth truth() { return readMenuBar(desktop.desktop()); }
    std::optional<Section> sectionOf(const std::string& name) {
        auto sections = truth().sections();
        auto found = sections.find(name);
        return found == sections.end() ? std::nullopt : std::optional(found->second);
    }
    /// Icons of a section with an Accessibility identifier of their own, right to left.
    std::vector<std::string> named(Section section) {
        std::vector<std::string> out;
        for (const auto& icon : truth().icons)
            if (icon.section == section && icon.name.find(' ') == std::string::npos &&
                icon.name.rfind("com.example.", 0) == 0)
                out.push_back(icon.name);
        return out;
    }
    /// The icons of `section` right to left, by name.
    std::vector<std::string> order(Section section) {
        std::vector<std::string> out;
        for (const auto& icon : truth().icons)
            if (icon.section == section)
                out.push_back(icon.name);
        return out;
    }
    bool logged(const std::string& prefix) {
        for (const auto& line : logs->messages("AppleScriptCommands"))
            if (line.starts_with(prefix))
                return true;
        return false;
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    TovelinProcess program;
};

}  // namespace tovelin::test
