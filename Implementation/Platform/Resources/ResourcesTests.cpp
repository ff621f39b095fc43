// Tests of module resources: strings, icons, bitmaps, accelerator tables and templates
// of this test program and of a device library loaded with LoadLibraryW, found through
// every form of module handle, and withdrawn when the library is unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Modules/PlatformModules.h"
#include "Resources/Compiler/TemplateReader.h"
#include "Resources/PlatformResources.h"
#include "Testing/DeviceFixture.h"

namespace {

// Only the address of this object matters: it lies inside the test program's own image, so dladdr
// can resolve it to the program's load address.
const char kInsideTheProgram = 0;

// Gives the load address of the test program as the dynamic linker knows it, the same value
// DescribeIcon reports as moduleBase. A failed dladdr gives null, which LoadStringW would also
// take as the program.
HMODULE ProgramBase() {
  Dl_info info{};
  return dladdr(&kInsideTheProgram, &info) != 0 ? info.dli_fbase : nullptr;
}

// The buffer is filled with '#' and is four units longer than bufferMax says, so a missing
// terminator shows up as extra '#' in the result, and an untouched buffer never reads as empty.
// Callers pass at least 1 for bufferMax, because 0 makes LoadStringW store a pointer instead of
// text.
std::u16string Load(HMODULE module, UINT id, int bufferMax, int* result = nullptr) {
  std::u16string buffer(static_cast<size_t>(bufferMax) + 4, u'#');
  int copied = LoadStringW(module, id, buffer.data(), bufferMax);
  if (result != nullptr) *result = copied;
  return std::u16string(buffer.c_str());
}

// bufferMax counts the terminator. "Orvane" has 6 units, so 7 holds all of it, 6 leaves "Orvan"
// and 1 leaves only the terminator.
TEST(PlatformResourcesStrings, CopiesAndCutsAtTheBufferSize) {
  // The emoji takes units 5 and 6 of this 13-unit text. A buffer of 8 keeps 7 units and so the
  // whole pair; a buffer of 7 would keep 6 and end on the first half, so LoadStringW steps back to
  // 5, the same text a buffer of 6 gives.
  const std::u16string cafe = u"Caf\u00E9 \U0001F600 na\u00EFve";
  struct Case {
    UINT id;
    int bufferMax;
    std::u16string expected;
  } const cases[] = {
      {1, 100, u"Orvane"},
      {1, 7, u"Orvane"},
      {1, 6, u"Orvan"},
      {1, 2, u"O"},
      {1, 1, u""},
      {2, 100, u"NGORVANE"},
      {105, 100, u"3.6.16"},
      {123, 100, u"Multiple profiles && capture methods"},
      {200, 100, cafe},
      {200, 8, u"Caf\u00E9 \U0001F600"},
      {200, 7, u"Caf\u00E9 "},  // never half of the pair
      {200, 6, u"Caf\u00E9 "},
      {201, 100, u"Gr\u00FC\u00DFe \U0001F600"},
      {204, 100, u"line one, line two"},
      {65535, 10, u"last"},
  };
  for (const Case& c : cases) {
    int result = -1;
    std::u16string text = Load(nullptr, c.id, c.bufferMax, &result);
    EXPECT_EQ(c.expected, text) << "id " << c.id << " buffer " << c.bufferMax;
    // The return value is the number of units copied, without the terminator and after any cut,
    // not the full length of the string.
    EXPECT_EQ(static_cast<int>(c.expected.size()), result) << "id " << c.id << " buffer " << c.bufferMax;
  }
  WCHAR buffer[16];
  // String 203 has a 0 at index 9, where Load would stop, so this case compares all 11 units by
  // the returned count.
  EXPECT_EQ(11, LoadStringW(nullptr, 203, buffer, 16));
  EXPECT_EQ(std::u16string(u"a\tb\n\"q\"\\A\0z", 11), std::u16string(buffer, 11));
}

TEST(PlatformResourcesStrings, MissingStringsLeaveTheBufferEmpty) {
  // The last id is wider than 16 bits. Cut to a WORD it would become 1 and find "Orvane", so the
  // empty result shows that it is refused and not shortened.
  for (UINT id : {0u, 3u, 106u, 0x10001u}) {
    // Cleared on each pass, so that an error left by the previous id can't satisfy the check
    // below.
    SetLastError(ERROR_SUCCESS);
    int result = -1;
    EXPECT_EQ(u"", Load(nullptr, id, 50, &result)) << id;
    EXPECT_EQ(0, result);
    EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError()) << id;
  }
  int result = -1;
  EXPECT_EQ(u"", Load(nullptr, 202, 50, &result));  // an empty string reads as a missing one
  EXPECT_EQ(0, result);

  WCHAR buffer[4] = {u'x', 0};
  EXPECT_EQ(0, LoadStringW(nullptr, 1, nullptr, 10));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // A negative size is refused before the buffer is touched, which is why the 'x' is still there;
  // a valid size would have put a 0 in its place first.
  EXPECT_EQ(0, LoadStringW(nullptr, 1, buffer, -1));
  EXPECT_EQ(u'x', buffer[0]);
}

// With a size of 0, buffer is really the address of a pointer, and LoadStringW stores the address
// of the module's own text there without copying. Such a pointer is good only while the module
// stays loaded.
TEST(PlatformResourcesStrings, ZeroBufferGivesTheReadOnlyText) {
  LPCWSTR text = nullptr;
  EXPECT_EQ(6, LoadStringW(nullptr, 1, reinterpret_cast<LPWSTR>(&text), 0));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(u"Orvane", std::u16string(text));
  // 13 is the full length in UTF-16 units: 5 up to the first space, 2 for the emoji, 1 space and 5
  // for the last word.
  EXPECT_EQ(13, LoadStringW(nullptr, 200, reinterpret_cast<LPWSTR>(&text), 0));
  EXPECT_EQ(u"Caf\u00E9 \U0001F600 na\u00EFve", std::u16string(text, 13));
  // For a missing id the pointer is overwritten with null, so the text of the previous call
  // doesn't linger in it.
  EXPECT_EQ(0, LoadStringW(nullptr, 4, reinterpret_cast<LPWSTR>(&text), 0));
  EXPECT_EQ(nullptr, text);
}

TEST(PlatformResourcesModules, EveryFormOfTheProgramHandleFindsItsStrings) {
  // GetModuleHandleW(nullptr) is also the instance WinMain receives.
  for (HMODULE module : {static_cast<HMODULE>(nullptr), ProgramBase(), GetModuleHandleW(nullptr)}) {
    EXPECT_EQ(u"NGORVANE", Load(module, 2, 100)) << module;
  }

  // The address of a local variable lies on the stack and so belongs to no loaded module. An
  // unknown module gives ERROR_RESOURCE_DATA_NOT_FOUND, while a known module without the string
  // gives ERROR_RESOURCE_NAME_NOT_FOUND.
  int local = 0;
  for (HMODULE unknown : {reinterpret_cast<HMODULE>(uintptr_t{0x1234}), static_cast<HMODULE>(&local)}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(u"", Load(unknown, 1, 10)) << unknown;
    EXPECT_EQ(ERROR_RESOURCE_DATA_NOT_FOUND, GetLastError());
  }
}

TEST(PlatformResourcesIcons, LoadedByIdOrNameAndDescribed) {
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(129));
  ASSERT_NE(nullptr, icon);
  std::optional<Platform::ResourceImageInfo> info = Platform::DescribeIcon(icon);
  ASSERT_TRUE(info);
  EXPECT_EQ(ProgramBase(), info->moduleBase);
  EXPECT_NE(std::string::npos, info->modulePath.find("PlatformResourcesTests"));
  EXPECT_EQ(129, info->id);
  EXPECT_EQ(u"", info->name);
  EXPECT_EQ(u"Program.ico", info->fileName);
  EXPECT_EQ(16, info->width);
  EXPECT_EQ(16, info->height);

  // Shared icons are keyed by the module's base address, not by the handle form the caller used,
  // so null and the base lead to one handle.
  EXPECT_EQ(icon, LoadIconW(ProgramBase(), MAKEINTRESOURCEW(129)));  // shared
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(Platform::DescribeIcon(icon));  // a shared icon outlives DestroyIcon

  HICON ready = LoadIconW(nullptr, MAKEINTRESOURCEW(105));
  ASSERT_NE(nullptr, ready);
  EXPECT_NE(icon, ready);
  EXPECT_EQ(u"Ready.ico", Platform::DescribeIcon(ready)->fileName);
  EXPECT_EQ(32, Platform::DescribeIcon(ready)->width);

  HICON named = LoadIconW(nullptr, u"SCANICON");
  ASSERT_NE(nullptr, named);
  // The key folds case, but the record copies the name as the resource table spells it. Loading by
  // "SCANICON" first therefore still describes the icon as "ScanIcon", with id 0 because it has a
  // text name.
  EXPECT_EQ(named, LoadIconW(nullptr, u"ScanIcon"));
  EXPECT_EQ(u"ScanIcon", Platform::DescribeIcon(named)->name);
  EXPECT_EQ(0, Platform::DescribeIcon(named)->id);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(102)));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, LoadIconW(nullptr, u"Nothing"));
  EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(123)));  // 123 is a bitmap
  // 0x1234 lies below the range from which icon handles are given out, so it can't match an icon
  // made by the calls above.
  EXPECT_FALSE(Platform::DescribeIcon(reinterpret_cast<HICON>(uintptr_t{0x1234})));
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(uintptr_t{0x1234})));
  EXPECT_EQ(ERROR_INVALID_ICON_HANDLE, GetLastError());
}

// Bitmaps are painting objects that the caller owns and deletes, so unlike icons they are not
// shared: two loads of resource 123 must give two handles.
TEST(PlatformResourcesBitmaps, EachLoadIsANewBitmapOfTheImageSize) {
  HBITMAP first = LoadBitmapW(nullptr, MAKEINTRESOURCEW(123));
  HBITMAP second = LoadBitmapW(nullptr, MAKEINTRESOURCEW(123));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  std::optional<Platform::ResourceImageInfo> info = Platform::DescribeBitmap(first);
  ASSERT_TRUE(info);
  EXPECT_EQ(u"Switch.bmp", info->fileName);
  EXPECT_EQ(123, info->id);
  EXPECT_EQ(64, info->width);
  EXPECT_EQ(32, info->height);
  BITMAP bitmap{};
  // GetObjectW returns the number of bytes it filled in, which must be the whole structure. This
  // checks the painting object itself, while DescribeBitmap reads the record kept beside it.
  ASSERT_EQ(static_cast<int>(sizeof bitmap), GetObjectW(second, sizeof bitmap, &bitmap));
  EXPECT_EQ(64, bitmap.bmWidth);
  EXPECT_EQ(32, bitmap.bmHeight);
  EXPECT_FALSE(Platform::DescribeIcon(first));
  EXPECT_FALSE(DestroyIcon(first));

  EXPECT_TRUE(DeleteObject(first));
  // The bitmap's record holds only a weak reference, so it stops answering once DeleteObject has
  // removed the object. The second bitmap of the same resource has its own record and is
  // unaffected.
  EXPECT_FALSE(Platform::DescribeBitmap(first));
  EXPECT_FALSE(DeleteObject(first));
  EXPECT_TRUE(Platform::DescribeBitmap(second));
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_FALSE(Platform::DescribeBitmap(second));

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, LoadBitmapW(nullptr, MAKEINTRESOURCEW(129)));  // 129 is an icon
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  EXPECT_FALSE(DeleteObject(LoadIconW(nullptr, MAKEINTRESOURCEW(129))));  // icons are not painting objects
}

TEST(PlatformResourcesAccelerators, TablesByIdOrName) {
  std::vector<ACCEL> entries;
  ASSERT_TRUE(Platform::LoadAcceleratorResource(nullptr, MAKEINTRESOURCEW(2), entries));
  ASSERT_EQ(3u, entries.size());
  struct Expected {
    BYTE flags;
    WORD key;
    WORD command;
  } const expected[] = {{FVIRTKEY | FCONTROL, 'Q', 1}, {FVIRTKEY, 0x1B, 1}, {FVIRTKEY | FCONTROL, 'A', 32845}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(expected[i].flags, entries[i].fVirt) << i;
    EXPECT_EQ(expected[i].key, entries[i].key) << i;
    EXPECT_EQ(expected[i].command, entries[i].cmd) << i;
  }
  // The same vector is passed again without clearing it. One entry afterwards, not four, shows
  // that the call replaces the contents instead of appending.
  ASSERT_TRUE(Platform::LoadAcceleratorResource(ProgramBase(), u"scanwindow", entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(FVIRTKEY | FSHIFT, entries[0].fVirt);
  EXPECT_EQ(0x70, entries[0].key);
  EXPECT_EQ(40000, entries[0].cmd);
  EXPECT_FALSE(Platform::LoadAcceleratorResource(nullptr, MAKEINTRESOURCEW(3), entries));

  // The window area reads the tables through its resource hook.
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(2));
  EXPECT_NE(nullptr, table);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_EQ(nullptr, LoadAcceleratorsW(nullptr, u"Missing"));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
}

TEST(PlatformResourcesTemplates, MenuTemplateByIdAndType) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(144), RT_MENU);
  ASSERT_NE(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_NE(nullptr, loaded);
  const void* bytes = LockResource(loaded);
  // Templates hold 32-bit fields, so their bytes have to start on a multiple of 4.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bytes) % 4);
  // The resource was found through the null handle and is measured through the base address; both
  // name the program, so the size must come back all the same.
  ResourceCompilerTesting::TemplateReader menu(bytes, SizeofResource(ProgramBase(), found));
  EXPECT_EQ("[Demo:[Scanner:[(none)=80/g]|-|Create New Profile=32837]|View:[Standard=32836/c|Enhanced=32839]]",
            menu.Menu());
  // Nothing may be left over after the menu: the size reported by SizeofResource has to match the
  // template exactly.
  EXPECT_TRUE(menu.AtEnd());
  // By Win32 convention FreeResource returns zero when it succeeds, so FALSE is the good result
  // here.
  EXPECT_FALSE(FreeResource(loaded));

  SetLastError(ERROR_SUCCESS);
  // 145 exists as a dialog but not as a menu, so the type is found and the name is not. The next
  // lookup asks for a type that the program has no resource of, which gives the other error.
  EXPECT_EQ(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(145), RT_MENU));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(144), MAKEINTRESOURCEW(10)));
  EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, FindResourceW(nullptr, nullptr, RT_MENU));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  int notAResource = 0;
  // The address of a local variable is not a resource record of the program, so it must be refused
  // as a handle.
  EXPECT_EQ(nullptr, LoadResource(nullptr, &notAResource));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(0u, SizeofResource(nullptr, nullptr));
}

// Reads the template in the order of the Win32 DLGTEMPLATE layout: style, extended style, control
// count, position and size, menu, class, title and font. Each call moves the reader on, so leaving
// one out or swapping two shifts every later check.
TEST(PlatformResourcesTemplates, DialogTemplateWithItsControls) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(145), RT_DIALOG);
  ASSERT_NE(nullptr, found);
  ResourceCompilerTesting::TemplateReader dialog(LockResource(LoadResource(nullptr, found)),
                                                 SizeofResource(nullptr, found));
  EXPECT_EQ(0x80C800C0u, dialog.Dword());  // the default style, with DS_SETFONT for the font
  EXPECT_EQ(0u, dialog.Dword());
  EXPECT_EQ(4, dialog.Word());
  // A braced list evaluates its elements from left to right, so the six words are read in stream
  // order. As function arguments their order would not be fixed.
  EXPECT_EQ((std::vector<uint16_t>{10, 20, 120, 60, 0, 0}),
            (std::vector<uint16_t>{dialog.Word(), dialog.Word(), dialog.Word(), dialog.Word(), dialog.Word(),
                                   dialog.Word()}));
  EXPECT_EQ(u"Create New Profile", dialog.Text());
  // DS_SETFONT in the style is what makes the point size and the font name follow the title.
  EXPECT_EQ(8, dialog.Word());
  EXPECT_EQ(u"Tahoma", dialog.Text());
  struct Control {
    uint32_t style;
    uint16_t id;
    uint16_t atom;  // 0: a class name follows
    std::u16string className;
    std::u16string text;
  } const controls[] = {
      {0x50000000, 0xFFFF, 0x82, u"", u"Enter Profile name"},
      {0x50800080, 1003, 0x81, u"", u""},
      {0x50010000, 1, 0x80, u"", u"OK"},
      {0x50000000, 2, 0, u"Custom", u"Cancel"},
  };
  for (const Control& expected : controls) {
    // Each control starts on a 4-byte boundary, while the text before it may end on any 2-byte
    // one.
    dialog.AlignTo4();
    EXPECT_EQ(expected.style, dialog.Dword()) << expected.id;
    EXPECT_EQ(0u, dialog.Dword());
    // Skips the control's position and size, which this test leaves unchecked.
    for (int i = 0; i < 4; ++i) dialog.Word();
    EXPECT_EQ(expected.id, dialog.Word());
    // A class is stored either as 0xFFFF followed by a 16-bit atom or as a 0-terminated name.
    if (expected.atom != 0) {
      EXPECT_EQ(0xFFFF, dialog.Word());
      EXPECT_EQ(expected.atom, dialog.Word());
    } else {
      EXPECT_EQ(expected.className, dialog.Text());
    }
    EXPECT_EQ(expected.text, dialog.Text());
    // The size of the control's creation data, zero for all four controls.
    EXPECT_EQ(0, dialog.Word());
  }
  EXPECT_TRUE(dialog.AtEnd());
}

constexpr char16_t kLibrary[] = u"\\Program Files\\Orvane\\OVResTest.dll";

// The test library, loaded with LoadLibraryW from the test device.
class PlatformResourcesLibrary : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { Attach(); }
  void TearDown() override {
    // Detach and the threaded test set m_module to null after their own FreeLibrary, so the
    // library is not released twice.
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  // Loads the library and looks up everything that depends on where it was loaded. It has to run
  // again after Detach, because the library may come back at another address.
  void Attach() {
    m_module = LoadLibraryW(kLibrary);
    ASSERT_NE(nullptr, m_module);
    m_loadOwnString =
        reinterpret_cast<int (*)(UINT, LPWSTR, int)>(GetProcAddressW(m_module, u"ResourcesTestLibraryLoadString"));
    auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddressW(m_module, u"ResourcesTestLibraryInstance"));
    ASSERT_NE(nullptr, m_loadOwnString);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(m_module, instance());  // what its DllMain was given
    Dl_info info{};
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(m_loadOwnString), &info));
    // m_module is the handle LoadLibraryW gave, m_base the load address. The tests use both, as
    // either must lead to the library's resources.
    m_base = info.dli_fbase;
  }
  void Detach() {
    FreeLibrary(m_module);
    m_module = nullptr;
    const std::string path = Platform::Testing::TestDevice().HostPath(kLibrary);
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, so null proves that
    // it is gone. m_base and m_loadOwnString keep their old values until the next Attach and must
    // not be called or read through before it.
    ASSERT_EQ(nullptr, dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "the library stayed loaded";
  }

  HMODULE m_module = nullptr;
  HMODULE m_base = nullptr;
  int (*m_loadOwnString)(UINT, LPWSTR, int) = nullptr;
};

TEST_F(PlatformResourcesLibrary, HasItsOwnTablesApartFromTheProgram) {
  for (HMODULE module : {m_base, m_module}) {
    EXPECT_EQ(u"Orvane library", Load(module, 1, 100)) << module;
    EXPECT_EQ(u"\u4E2D\u6587 \U00010348", Load(module, 300, 100));
    // The text is 5 units long and the last two are a surrogate pair. A buffer of 5 has room for
    // 4, which would split the pair, so 3 remain.
    EXPECT_EQ(u"\u4E2D\u6587 ", Load(module, 300, 5));
    EXPECT_EQ(u"", Load(module, 2, 100));  // the program's string, not the library's
  }
  EXPECT_EQ(u"Orvane", Load(nullptr, 1, 100));
  EXPECT_EQ(u"", Load(nullptr, 300, 100));

  WCHAR buffer[33];
  // The library loads this string through the instance its DllMain kept, without the test passing
  // any module.
  EXPECT_EQ(6, m_loadOwnString(103, buffer, 33));
  EXPECT_EQ(u"Orvane", std::u16string(buffer));

  HICON icon = LoadIconW(m_module, MAKEINTRESOURCEW(102));
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(icon, LoadIconW(m_base, MAKEINTRESOURCEW(102)));
  std::optional<Platform::ResourceImageInfo> info = Platform::DescribeIcon(icon);
  ASSERT_TRUE(info);
  EXPECT_EQ(m_base, info->moduleBase);
  EXPECT_NE(std::string::npos, info->modulePath.find("OVResTest.dll"));
  EXPECT_EQ(u"Library.ico", info->fileName);
  EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(102)));

  // A resource of the program is not one of the library's.
  HRSRC programMenu = FindResourceW(nullptr, MAKEINTRESOURCEW(144), RT_MENU);
  ASSERT_NE(nullptr, programMenu);
  EXPECT_EQ(0u, SizeofResource(m_module, programMenu));
  EXPECT_EQ(nullptr, FindResourceW(m_module, MAKEINTRESOURCEW(144), RT_MENU));
  // The library has no menu at all, so the lookup already fails at the type and not at the name.
  EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
}

TEST_F(PlatformResourcesLibrary, UnloadingWithdrawsItsResources) {
  HICON icon = LoadIconW(m_base, MAKEINTRESOURCEW(102));
  ASSERT_NE(nullptr, icon);
  HMODULE oldBase = m_base;
  Detach();
  SetLastError(ERROR_SUCCESS);
  // The old base now counts as an unknown module, hence the error for missing resource data and
  // not the one for a missing name.
  EXPECT_EQ(u"", Load(oldBase, 1, 100));
  EXPECT_EQ(ERROR_RESOURCE_DATA_NOT_FOUND, GetLastError());
  // The icon's record goes with the library, although the handle was never destroyed.
  EXPECT_FALSE(Platform::DescribeIcon(icon));
  EXPECT_EQ(u"Orvane", Load(nullptr, 1, 100));  // the program keeps its own

  Attach();  // loaded again, the library registers again
  EXPECT_EQ(u"Orvane library", Load(m_module, 1, 100));
  ASSERT_NE(nullptr, LoadIconW(m_base, MAKEINTRESOURCEW(102)));
  EXPECT_EQ(u"Library.ico", Platform::DescribeIcon(LoadIconW(m_base, MAKEINTRESOURCEW(102)))->fileName);
}

TEST_F(PlatformResourcesLibrary, LoadsWhileALibraryComesAndGoes) {
  // Drops the fixture's own reference first. Otherwise the count would never reach zero in the
  // thread, and the library would stay registered throughout.
  FreeLibrary(m_module);
  m_module = nullptr;
  std::atomic<bool> failed{false};
  std::thread loader([&failed] {
    for (int i = 0; i < 40; ++i) {
      HMODULE module = LoadLibraryW(kLibrary);
      if (module == nullptr || Load(module, 1, 100) != u"Orvane library" ||
          LoadIconW(module, MAKEINTRESOURCEW(102)) == nullptr) {
        failed = true;
      }
      if (module != nullptr) FreeLibrary(module);
    }
  });
  // Reads the program's strings and icons while the other thread registers and withdraws the
  // library's, so both work on the shared tables at once.
  for (int i = 0; i < 400; ++i) {
    if (Load(nullptr, 105, 20) != u"3.6.16" || LoadIconW(nullptr, MAKEINTRESOURCEW(105)) == nullptr) failed = true;
  }
  // The thread uses failed by reference, so it must have ended before the flag is judged and goes
  // out of scope.
  loader.join();
  EXPECT_FALSE(failed);
}

}  // namespace
