// The registry stand-in: where its file lies, what each entry's text gives, and the
// system's answers for sizes, missing values and handles.
#include "platform/PlatRegistry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using plat::u32;
using plat::u8;

// Points the configuration folder at a temporary one for each test, so the user's own registry
// file is neither read nor changed. The environment belongs to the whole process, so both
// variables are put back afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Save("XDG_CONFIG_HOME", &m_xdg, &m_hadXdg);
        Save("HOME", &m_home, &m_hadHome);
        setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1);
    }
    void TearDown() override {
        Restore("XDG_CONFIG_HOME", m_xdg, m_hadXdg);
        Restore("HOME", m_home, m_hadHome);
    }
    // The flag keeps "unset" apart from "set but empty", which Restore must bring back
    // differently. The value is copied because a later setenv may invalidate getenv's pointer.
    static void Save(const char* name, std::string* value, bool* had) {
        const char* current = std::getenv(name);
        *had = current != nullptr;
        *value = current ? current : "";
    }
    static void Restore(const char* name, const std::string& value, bool had) {
        if (had) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    void WriteFile(const std::string& text) { m_folder.MakeFile("Voxwright/registry.ini", text); }

    // Opens the editor's key and reads "Language".
    u32 Query(u32* type, std::string* bytes) {
        // A failed open returns at once and leaves type and bytes as the caller set them. A result
        // of 2 can thus mean a missing key or a missing value.
        plat::RegistryKey key = 0;
        u32 result =
            plat::RegOpenKeyEx(plat::kRegistryLocalMachine, "Software\\Orvek\\Veldspar VOX", 0,
                               plat::kRegistryQueryValue, &key);
        if (result != plat::kRegistryOk) {
            return result;
        }
        u8 data[64] = {};
        // Goes in as the room in data and comes back as the number of bytes the value has.
        u32 size = sizeof data;
        result = plat::RegQueryValueEx(key, "Language", nullptr, type, data, &size);
        if (result == plat::kRegistryOk) {
            // Built with the size, since a number's bytes may hold zeros: 00000407 gives 07 04 00
            // 00.
            bytes->assign(reinterpret_cast<char*>(data), size);
        }
        EXPECT_EQ(plat::RegCloseKey(key), plat::kRegistryOk);
        return result;
    }

    voxtest::TempFolder m_folder;

private:
    std::string m_xdg;
    std::string m_home;
    bool m_hadXdg = false;
    bool m_hadHome = false;
};

const char kSection[] = "[HKEY_LOCAL_MACHINE\\Software\\Orvek\\Veldspar VOX]\r\n";

TEST_F(RegistryTest, EntriesGiveTheirTypeAndBytes) {
    // "dword:" needs exactly eight hex digits and gives type 4, lowest byte first. Quoted text
    // gives type 1 and counts its closing zero, so eight characters make nine bytes. Anything
    // else, such as four or nine digits, comes back as its raw text with type 0 and no zero. Names
    // match whole but without regard to case: "language" is found, "Languages" is not.
    struct Case {
        std::string file;
        u32 result;
        u32 type;
        std::string bytes;
    } cases[] = {
        {std::string(kSection) + "Language=dword:00000407\r\n", 0, 4,
         std::string("\x07\x04\0\0", 4)},
        {std::string(kSection) + "language=DWORD:A0b0C0d0\r\n", 0, 4, "\xD0\xC0\xB0\xA0"},
        {std::string(kSection) + "Language=\"00000407\"\r\n", 0, 1, std::string("00000407\0", 9)},
        {std::string(kSection) + "Language=dword:0407\r\n", 0, 0, "dword:0407"},
        {std::string(kSection) + "Language=dword:zzzzzzzz\r\n", 0, 0, "dword:zzzzzzzz"},
        {std::string(kSection) + "Language=dword:000004071\r\n", 0, 0, "dword:000004071"},
        {std::string(kSection) + "Language=1031\r\n", 0, 0, "1031"},
        {std::string(kSection) + "Languages=dword:00000407\r\n", 2, 0, ""},
        {"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\nLanguage=dword:00000407\r\n", 2, 0, ""},
        {"Language=dword:00000407\r\n", 2, 0, ""},
        {"[", 2, 0, ""},
        {std::string("\0\0[\0", 4), 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file);
        // No entry has type 99, so a call that succeeds without setting the type is noticed.
        u32 type = 99;
        std::string bytes;
        EXPECT_EQ(Query(&type, &bytes), c.result);
        if (c.result == 0) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST_F(RegistryTest, SizesAreAskedForAndShortBuffersRefused) {
    WriteFile(std::string(kSection) + "Language=\"Deutsch\"\r\n");
    plat::RegistryKey key = 0;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::kRegistryLocalMachine, "Software\\Orvek\\Veldspar VOX", 0,
                                 plat::kRegistryQueryValue, &key),
              plat::kRegistryOk);
    u32 type = 0;
    u32 size = 0;
    // A null buffer only asks for the size: seven letters and the closing zero.
    EXPECT_EQ(plat::RegQueryValueEx(key, "Language", nullptr, &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u);
    u8 data[8];
    std::memset(data, 'x', sizeof data);
    // Half of what is needed: the call answers 234, reports the full 8 and leaves the buffer as it
    // was, so no cut value can be mistaken for a whole one.
    size = 4;
    EXPECT_EQ(plat::RegQueryValueEx(key, "Language", nullptr, &type, data, &size), 234u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(data[0], 'x');
    EXPECT_EQ(plat::RegQueryValueEx(key, "Missing", nullptr, &type, data, &size), 2u);
    EXPECT_EQ(plat::RegCloseKey(key), 0u);
    // A closed key is no key.
    EXPECT_EQ(plat::RegQueryValueEx(key, "Language", nullptr, &type, data, &size), 6u);
    // Closing a second time answers 6, the same as using the closed key.
    EXPECT_EQ(plat::RegCloseKey(key), 6u);
}

TEST_F(RegistryTest, TheFileLiesInTheConfigurationFolderOrNowhere) {
    // XDG_CONFIG_HOME counts only if it is an absolute path; unset, empty or relative, it gives
    // way to ".config" under HOME. HOME must be absolute too, and if neither will do the path is
    // empty.
    struct Case {
        const char* xdg;  // null: unset
        const char* home; // null: unset
        std::string path;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/Voxwright/registry.ini"},
        {"", "/home/u", "/home/u/.config/Voxwright/registry.ini"},
        {"relative/config", "/home/u", "/home/u/.config/Voxwright/registry.ini"},
        {nullptr, "/home/u", "/home/u/.config/Voxwright/registry.ini"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"relative", "relative", ""},
    };
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // The variables change with each case, so the path has to be worked out anew at each call.
        EXPECT_EQ(plat::RegistryFilePath(), c.path)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    // Without any folder no key opens.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // Starts at 7 so that the 0 below proves the failed open cleared it.
    plat::RegistryKey key = 7;
    EXPECT_EQ(plat::RegOpenKeyEx(plat::kRegistryLocalMachine, "Software", 0,
                                 plat::kRegistryQueryValue, &key),
              2u);
    EXPECT_EQ(key, 0u);
}

TEST_F(RegistryTest, AFolderOrAHugeLineInPlaceOfTheFileGivesNothing) {
    // A folder takes the file's name, so there is something at the path that cannot be read as
    // text. The open answers 2, as if no file were there.
    m_folder.MakeFolder("Voxwright/registry.ini");
    u32 type = 0;
    std::string bytes;
    EXPECT_EQ(Query(&type, &bytes), 2u);
    // A second folder is needed because the name is already taken in the first.
    voxtest::TempFolder other;
    setenv("XDG_CONFIG_HOME", other.Path().c_str(), 1);
    other.MakeFile("Voxwright/registry.ini",
                   std::string(kSection) + "Language=dword:" + std::string(1 << 20, '0') + "\r\n");
    // A million zeros are not eight digits, so the entry is raw text of 6 + 1048576 bytes. That
    // exceeds the 64 bytes Query offers, yet the type is still reported.
    EXPECT_EQ(Query(&type, &bytes), 234u);
    EXPECT_EQ(type, 0u);
}

} // namespace
