// A module's resource file and its parser. One statement per line:
//
//   string <id> "text" ...                 a string of the string table, id 0..65535
//   icon <name> <file>                     an icon (.ico); kept by file name and size
//   bitmap <name> <file>                   a bitmap (.bmp); kept by file name and size
//   accelerator <name> <key> <command>     one entry of an accelerator table
//   menu <name> ... end                    a menu (below)
//   dialog <name> <x> <y> <cx> <cy> "title" [style <n>] [exstyle <n>] [font <points> "face"]
//     ... end                              a dialog template (below)
//
// A menu holds, one per line, nested to any depth:
//   popup "text" [grayed] ... end          a popup with its own items
//   item "text" <id> [checked] [grayed]    a command item, id 0..65535
//   separator
// A dialog holds its controls, one per line:
//   control <class> <id> "text" <x> <y> <cx> <cy> [style <n>] [exstyle <n>]
// <class> is button, edit, static, listbox, scrollbar, combobox or a quoted class name;
// <id> is -1 (no id) or 0..65535; coordinates are dialog units. A dialog's style is by
// default a modal frame with caption and system menu (0x80C80080); a control's style
// always has WS_CHILD | WS_VISIBLE and by default the class's usual one. Menus and
// dialogs are compiled into the platform's binary templates (RT_MENU, RT_DIALOG), read
// with FindResourceW, LoadResource and LockResource.
//
// <name> is a number 1..65535 (decimal or 0x hexadecimal) or a text name made of
// letters, digits and '_' that starts with a letter or '_'. <file> is a word or a quoted
// text, relative to the resource file's folder; it must exist. <key> is a key with
// optional modifiers: Ctrl+Q, Shift+Ctrl+F1, Alt+Enter, Esc, 0x70 (a virtual-key code);
// keys are A-Z, 0-9, Esc, Enter, Tab, Space, Back, Delete, Insert, Home, End, PageUp,
// PageDown, Left, Up, Right, Down, F1-F24. <command> is 0..65535. Statement words,
// modifiers and key names are matched without regard to case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ResourceCompiler {

struct ResourceName {
  uint16_t id = 0;   // when text is empty
  std::string text;  // a text name
};

struct StringEntry {
  uint16_t id;
  std::u16string text;
};

struct ImageEntry {
  ResourceName name;
  std::u16string fileName;  // the file's name without folders
  int32_t width = 0;        // of the image, in pixels
  int32_t height = 0;
  uint16_t bitsPerPixel = 0;
};

struct AcceleratorEntry {
  uint8_t flags;  // FVIRTKEY plus FSHIFT, FCONTROL, FALT
  uint16_t key;
  uint16_t command;
};

struct AcceleratorTable {
  ResourceName name;
  std::vector<AcceleratorEntry> entries;
};

struct MenuItem {
  enum class Kind { Item, Popup, Separator } kind;
  std::u16string text;
  uint16_t id = 0;
  bool checked = false;
  bool grayed = false;
  std::vector<MenuItem> children;  // a popup's items
};

struct DialogControl {
  std::u16string className;  // when classAtom is 0
  uint16_t classAtom = 0;    // 0x80 button, 0x81 edit, 0x82 static, 0x83 listbox, ...
  uint16_t id = 0;
  std::u16string text;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
};

struct Dialog {
  std::u16string title;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool hasFont = false;
  uint16_t fontPoints = 0;
  std::u16string fontFace;
  std::vector<DialogControl> controls;
};

// A resource kept as bytes: a menu or dialog template.
struct DataResource {
  uint16_t type;  // 4 menu, 5 dialog
  ResourceName name;
  std::vector<uint8_t> bytes;
};

struct ResourceScript {
  std::vector<StringEntry> strings;  // sorted by id
  std::vector<ImageEntry> icons;
  std::vector<ImageEntry> bitmaps;
  std::vector<AcceleratorTable> accelerators;
  std::vector<DataResource> data;
  std::vector<std::filesystem::path> files;  // the image files read, for rebuilds
};

struct Diagnostic {
  size_t line;
  std::string message;
};

// Parses text (the content of a resource file in folder). Every error is reported,
// each with its line; the script is usable only when errors stays empty.
ResourceScript ParseResourceScript(std::string_view text, const std::filesystem::path& folder,
                                   std::vector<Diagnostic>& errors);

}  // namespace ResourceCompiler
