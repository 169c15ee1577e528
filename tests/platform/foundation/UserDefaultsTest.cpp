/*
 * Checks UserDefaults and the Preferences store under it by comparing what they return with the
 * property list files on a FileSystem installed for the test. Each test starts with its own file
 * system and store, and restart() swaps in a new store over the same files to tell what was saved
 * from what was only in memory. Tests also write files directly, past the store, to act as another
 * program. File faults and refused operations are injected to follow the failure paths.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform {
namespace {

using Host = Preferences::Host;
constexpr std::string_view kGlobal = Preferences::kAnyApplication;

// Owns the replaced globals of a test: SetUp installs a file system and then a store, and TearDown
// puts the former ones back. Paths are built from the home folder of context_, so they are valid
// only after SetUp.
class UserDefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files_ = std::make_shared<FileSystem>();
        previousFiles_ = FileSystem::install(files_);
        // Comes after the file system is installed, so that no store of this test is created while
        // the former file system is still in place.
        restart();
        preferencesFolder_ = context_.context().home + "/Library/Preferences";
        hostFile_ = preferencesFolder_ + "/ByHost/.GlobalPreferences." +
                    std::string(Preferences::kDefaultHostIdentifier) + ".plist";
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the store goes before the file system its files
        // live on.
        Preferences::install(previousPreferences_);
        FileSystem::install(previousFiles_);
    }

    // A fresh store, as a new process would have: only the files carry values over.
    void restart() {
        auto previous = Preferences::install(std::make_shared<Preferences>());
        // Only the first call sees the store from before the test. Later calls get back one of the
        // test's own stores, which must not overwrite the saved one or TearDown would reinstall
        // it.
        if (!previousPreferences_) {
            previousPreferences_ = previous;
        }
        store_ = Preferences::current();
    }

    // Writes past the store, as another program would, so a store that has already read the domain
    // does not notice until it synchronizes. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    void writePlist(const std::string& path, const PropertyList& value) {
        ASSERT_TRUE(files_->createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(files_->writeFile(path, *serialize(value, PropertyListFormat::xml)));
    }

    // ASSERT macros need a function that returns void, so a file that is missing or does not parse
    // yields an empty array here.
    PropertyList readPlist(const std::string& path) {
        auto bytes = files_->readFile(path);
        if (!bytes) {
            return PropertyList(PropertyList::Array{});
        }
        auto value = parsePropertyList(*bytes);
        return value ? *value : PropertyList(PropertyList::Array{});
    }

    // Declared first and therefore destroyed last, after the pointers to the file system and the
    // stores.
    TemporaryProcessContext context_;
    std::shared_ptr<FileSystem> files_;
    std::shared_ptr<FileSystem> previousFiles_;
    std::shared_ptr<Preferences> store_;
    std::shared_ptr<Preferences> previousPreferences_;
    std::string preferencesFolder_;
    std::string hostFile_;
};

TEST_F(UserDefaultsTest, TheApplicationDomainPersistsInItsFile) {
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.domain(), "com.tovelin.app");
    ASSERT_TRUE(defaults.set("Tovelin_AutosaveVersion", 8));
    ASSERT_TRUE(defaults.set("Tovelin_CalibratedScreenWidth", 1512.0));
    ASSERT_TRUE(defaults.set("MenuBarSearchView.mode", "icons"));

    std::string file = preferencesFolder_ + "/com.tovelin.app.plist";
    // The file is read without a synchronize before it, so set() itself must have written it. It
    // is in the binary format, whose files begin with "bplist00".
    EXPECT_EQ(files_->readFile(file)->rfind("bplist00", 0), 0u);
    EXPECT_EQ(readPlist(file).find("Tovelin_AutosaveVersion")->asInt(), 8);
    // Owner may read and write, nobody else.
    EXPECT_EQ(files_->attributesOfItem(file)->permissions, 0600u);

    restart();
    // Fetched again after restart() so that it works on the new store. The values can then only
    // have come from the file.
    auto reread = UserDefaults::standard();
    EXPECT_EQ(reread.integer("Tovelin_AutosaveVersion"), 8);
    EXPECT_EQ(reread.doubleValue("Tovelin_CalibratedScreenWidth"), 1512.0);
    EXPECT_EQ(reread.string("MenuBarSearchView.mode"), "icons");
}

// Numbers convert only where nothing is lost: 7 reads as 7.0 and 8.0 as 8, but 8.5 is no integer.
// Text is never parsed as a number, and booleans and numbers do not stand in for each other.
TEST_F(UserDefaultsTest, TypedGettersReadOtherTypesAsAbsent) {
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.set("int", 7));
    ASSERT_TRUE(defaults.set("real", 8.0));
    ASSERT_TRUE(defaults.set("fraction", 8.5));
    ASSERT_TRUE(defaults.set("text", " 812.5\n"));
    ASSERT_TRUE(defaults.set("flag", true));

    EXPECT_EQ(defaults.doubleValue("int"), 7.0);
    EXPECT_EQ(defaults.integer("real"), 8);
    EXPECT_EQ(defaults.integer("fraction"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("text"), std::nullopt);
    EXPECT_EQ(defaults.string("int"), std::nullopt);
    EXPECT_EQ(defaults.boolean("flag"), true);
    EXPECT_EQ(defaults.boolean("int"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("flag"), std::nullopt);
    EXPECT_EQ(defaults.object("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, KeysListTheOwnDomainForPrefixScansAndRemoval) {
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.set("Tovelin_Position_Backup_1512_main", 300.0));
    ASSERT_TRUE(defaults.set("NSStatusItem Visible Tovelin_Main_v8", false));
    ASSERT_TRUE(defaults.set("Tovelin_Position_Backup_1512_separator", 400.0));
    writePlist(preferencesFolder_ + "/.GlobalPreferences.plist",
               PropertyList(PropertyList::Dictionary{{"AppleInterfaceStyle", "Dark"}}));

    // The keys were set in another order, so this also requires a sorted list.
    EXPECT_EQ(defaults.keys(),
              (std::vector<std::string>{"NSStatusItem Visible Tovelin_Main_v8",
                                        "Tovelin_Position_Backup_1512_main",
                                        "Tovelin_Position_Backup_1512_separator"}));
    // The global domain reads through, but is no key of this domain.
    EXPECT_EQ(defaults.string("AppleInterfaceStyle"), "Dark");

    // The scan goes over the list from one keys() call while the domain shrinks. Only keys that
    // start with the prefix are removed.
    for (const std::string& key : defaults.keys()) {
        if (key.rfind("Tovelin_Position_Backup_", 0) == 0) {
            ASSERT_TRUE(defaults.removeObject(key));
        }
    }
    EXPECT_EQ(defaults.keys(), std::vector<std::string>{"NSStatusItem Visible Tovelin_Main_v8"});
    EXPECT_EQ(defaults.object("Tovelin_Position_Backup_1512_main"), std::nullopt);
    restart();
    // The one key left shows that the removals reached the file as well.
    EXPECT_EQ(UserDefaults::standard().keys().size(), 1u);
}

TEST_F(UserDefaultsTest, ThePerHostGlobalDomainIsItsOwnFile) {
    const std::string key = "NSStatusItem Preferred Position Tovelin_main_v8_v6";
    ASSERT_TRUE(store_->setValue(key, PropertyList(640), kGlobal, Host::current));
    ASSERT_TRUE(store_->setValue("NSStatusItemSpacing", PropertyList(4), kGlobal, Host::current));
    EXPECT_TRUE(store_->synchronize(kGlobal, Host::current));

    EXPECT_EQ(*store_->filePath(kGlobal, Host::current), hostFile_);
    EXPECT_EQ(readPlist(hostFile_).find(key)->asInt(), 640);
    // A value stored for the current host is not visible under Host::any; the two are separate
    // files.
    EXPECT_EQ(store_->copyValue(key, kGlobal, Host::any), std::nullopt);
    EXPECT_EQ(*store_->copyKeyList(kGlobal, Host::current),
              (std::vector<std::string>{key, "NSStatusItemSpacing"}));

    // Removing is setting no value; it reads as absent in the store and in the file.
    ASSERT_TRUE(store_->setValue("NSStatusItemSpacing", std::nullopt, kGlobal, Host::current));
    restart();
    EXPECT_EQ(store_->copyValue("NSStatusItemSpacing", kGlobal, Host::current), std::nullopt);
    // Removing one key leaves its neighbour in the same file untouched.
    EXPECT_EQ(store_->copyValue(key, kGlobal, Host::current)->asInt(), 640);

    // The injected failure covers one pair of domain and host, so the list for Host::any still
    // works.
    store_->failKeyLists(kGlobal, Host::current);
    EXPECT_FALSE(store_->copyKeyList(kGlobal, Host::current));
    EXPECT_TRUE(store_->copyKeyList(kGlobal, Host::any));
}

TEST_F(UserDefaultsTest, TheHostIdentifierNamesTheHostFiles) {
    // The identifier becomes part of the file name under ByHost, as the path checked below shows.
    store_->setHostIdentifier("0A1B2C3D-0000-1111-2222-333344445555");
    ASSERT_TRUE(store_->setValue("k", PropertyList(1), kGlobal, Host::current));
    EXPECT_TRUE(files_->fileExists(preferencesFolder_ +
                                   "/ByHost/.GlobalPreferences.0A1B2C3D-0000-1111-2222-"
                                   "333344445555.plist"));
    // An identifier containing a path would lead out of the ByHost folder. The refusal shows up at
    // the next write for the current host.
    store_->setHostIdentifier("../escape");
    EXPECT_FALSE(store_->setValue("k", PropertyList(1), kGlobal, Host::current));
}

TEST_F(UserDefaultsTest, OtherApplicationsAreReadCurrentHostThenAnyHost) {
    const std::string spaces = "com.apple.spaces";
    writePlist(preferencesFolder_ + "/com.apple.spaces.plist",
               PropertyList(PropertyList::Dictionary{{"spans-displays", PropertyList(1)}}));
    // The store does not fall back from the current host to any host; a caller who wants both has
    // to ask twice. This read also makes the store remember the host file as missing, which
    // matters further down.
    EXPECT_EQ(store_->copyValue("spans-displays", spaces, Host::current), std::nullopt);
    // The flag is the number 1 here and the text "no" in the host file below; asBoolAllowingText()
    // takes both.
    EXPECT_EQ(store_->copyValue("spans-displays", spaces, Host::any)->asBoolAllowingText(), true);

    writePlist(preferencesFolder_ + "/ByHost/com.apple.spaces." +
                   std::string(Preferences::kDefaultHostIdentifier) + ".plist",
               PropertyList(PropertyList::Dictionary{{"spans-displays", "no"}}));
    // A file changed behind the store's back is seen after a synchronize.
    EXPECT_EQ(store_->copyValue("spans-displays", spaces, Host::current), std::nullopt);
    EXPECT_TRUE(store_->synchronize(spaces, Host::current));
    EXPECT_EQ(store_->copyValue("spans-displays", spaces, Host::current)->asBoolAllowingText(),
              false);
    // Domain names become file names, so a path in one names no domain.
    EXPECT_EQ(store_->copyValue("k", "../com.apple.spaces", Host::any), std::nullopt);
    EXPECT_FALSE(store_->setValue("k", PropertyList(1), "a/b", Host::any));
}

TEST_F(UserDefaultsTest, ADamagedFileReadsAsEmptyAndIsKeptAside) {
    std::string file = preferencesFolder_ + "/com.tovelin.app.plist";
    ASSERT_TRUE(files_->createDirectory(preferencesFolder_));
    // Three kinds of damage: bytes that do not parse, a valid list whose root is an array and not
    // a dictionary, and a key with a broken encoding.
    for (std::string damaged :
         {std::string("bplist00\x01\x02garbage"),
          *serialize(PropertyList(PropertyList::Array{1}), PropertyListFormat::binary),
          // A key that is not UTF-8, which a rewrite would have cut short.
          std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>w\xafz</key>"
                      "<real>1</real></dict></plist>")}) {
        // Traces the size because the content may hold unprintable bytes.
        SCOPED_TRACE(damaged.size());
        ASSERT_TRUE(files_->writeFile(file, damaged));
        // Each round needs a new store, as the one from the round before has already read the
        // domain.
        restart();
        auto defaults = UserDefaults::standard();
        EXPECT_TRUE(defaults.keys().empty());
        EXPECT_EQ(defaults.object("anything"), std::nullopt);
        // The error tells a damaged file from an empty domain, which would look the same through
        // keys() and object().
        ASSERT_TRUE(defaults.loadError());

        ASSERT_TRUE(defaults.set("Tovelin_AutosaveVersion", 9));
        // The first write puts the damaged bytes aside unchanged before the new file takes their
        // place. Every round compares the copy with its own bytes, so a newer copy replaces an
        // older one.
        EXPECT_EQ(*files_->readFile(file + ".damaged"), damaged);
        EXPECT_EQ(readPlist(file).find("Tovelin_AutosaveVersion")->asInt(), 9);
        restart();
        EXPECT_FALSE(UserDefaults::standard().loadError());
    }
}

TEST_F(UserDefaultsTest, DatesOfAnyReachSurviveTheNextWrite) {
    // The platform's distant future, as another program may have stored it in the domain.
    const PropertyList distantFuture(Date::fromReference(63113904000.0));
    // The fraction has to come back exactly, not rounded to the second.
    const PropertyList fine(Date::fromReference(12.3456789123));
    // Binary, since it stores a date as a floating-point number, while the XML format writes whole
    // seconds.
    auto bytes =
        serialize(PropertyList(PropertyList::Dictionary{{"until", distantFuture}, {"at", fine}}),
                  PropertyListFormat::binary);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(files_->createDirectory(preferencesFolder_));
    ASSERT_TRUE(files_->writeFile(preferencesFolder_ + "/com.tovelin.app.plist", *bytes));
    restart();
    // Setting one key rewrites the whole file, so both dates go through a full load and save
    // although nothing touched them.
    ASSERT_TRUE(UserDefaults::standard().set("Tovelin_AutosaveVersion", 9));
    restart();
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integer("Tovelin_AutosaveVersion"), 9);
    EXPECT_EQ(defaults.object("until"), distantFuture);
    EXPECT_EQ(defaults.object("at"), fine);
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheOldFileAndIsRetriedBySynchronize) {
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.set("Tovelin_AutosaveVersion", 7));
    std::string file = preferencesFolder_ + "/com.tovelin.app.plist";
    std::string before = *files_->readFile(file);

    // The fault is set on the folder and hits writes to the files in it.
    files_->injectFault(preferencesFolder_, FileOperation::write, ENOSPC);
    auto written = defaults.set("Tovelin_AutosaveVersion", 8);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOSPC);
    // After a failed write the two sides differ: the file still holds 7, byte for byte, while the
    // store already answers 8. The new value counts as unsaved, so synchronize() tries again and
    // fails as long as the fault remains.
    EXPECT_EQ(*files_->readFile(file), before);
    EXPECT_EQ(defaults.integer("Tovelin_AutosaveVersion"), 8);
    EXPECT_FALSE(defaults.synchronize());

    files_->clearFaults();
    // With the fault gone, the pending 8 is written without another set().
    EXPECT_TRUE(defaults.synchronize());
    restart();
    EXPECT_EQ(UserDefaults::standard().integer("Tovelin_AutosaveVersion"), 8);
}

TEST_F(UserDefaultsTest, SynchronizeSeesChangesMadeToTheFileFromOutside) {
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.set("a", 1));
    writePlist(preferencesFolder_ + "/com.tovelin.app.plist",
               PropertyList(PropertyList::Dictionary{{"b", PropertyList(2)}}));
    // The store answers from memory, so the outside change is not seen yet.
    EXPECT_EQ(defaults.integer("a"), 1);
    EXPECT_TRUE(defaults.synchronize());
    // Since "a" was already saved, nothing was pending that could be merged in, and the file wins
    // as it stands: "a" is gone, not kept next to "b".
    EXPECT_EQ(defaults.integer("a"), std::nullopt);
    EXPECT_EQ(defaults.integer("b"), 2);
}

TEST_F(UserDefaultsTest, SuitesHaveTheirOwnFileAndMayFailToOpen) {
    auto suite = UserDefaults::suite("com.tovelin.app.no-keychain");
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->set("vell.no-keychain.com.tovelin.app.flag", "YES"));
    EXPECT_EQ(readPlist(preferencesFolder_ + "/com.tovelin.app.no-keychain.plist")
                  .find("vell.no-keychain.com.tovelin.app.flag")
                  ->asString(),
              "YES");
    // Values in a suite do not show through in the standard defaults.
    EXPECT_EQ(UserDefaults::standard().object("vell.no-keychain.com.tovelin.app.flag"),
              std::nullopt);

    // Refused are the empty name, the application's own domain, the global domain under both of
    // its names, and names containing a path, since a suite name becomes a file name.
    for (const char* refused :
         {"", "com.tovelin.app", ".GlobalPreferences", "NSGlobalDomain", "../../escape", "a/b"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(UserDefaults::suite(refused));
    }
    // The same suite opened at the start of this test, so the refusal comes from the injected
    // failure alone.
    store_->failSuiteOpening("com.tovelin.app.no-keychain");
    EXPECT_FALSE(UserDefaults::suite("com.tovelin.app.no-keychain"));
}

}  // namespace
}  // namespace tovelin::platform
