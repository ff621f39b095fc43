// Generating the C++ source of a module's resources. Texts are written as arrays of
// UTF-16 code units, so every character reaches the module exactly as the resource
// file gives it, whatever the compiler's source and execution character sets.
#include "ResourceEmitter.h"

#include <cstdio>
#include <sstream>

namespace ResourceCompiler {
namespace {

// The width is a minimum: Hex(0x41, 4) gives "0x0041", and a larger value simply takes more
// digits.
std::string Hex(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", width, value);
  return buffer;
}

// "const WCHAR <symbol>[] = {0x0041, ..., 0};"
void EmitUnits(std::ostringstream& out, const std::string& symbol, const std::u16string& text) {
  out << "const WCHAR " << symbol << "[] = {";
  for (char16_t unit : text) out << Hex(unit, 4) << ", ";
  // The closing 0 ends the text and also keeps the array of an empty text from having no elements.
  out << "0};\n";
}

// A resource is named by number or by text, and an empty text means the number counts: id 5 gives
// "{5, nullptr}", a text name "{0, kIconName0}". The symbol must already have been written by
// EmitNameText.
std::string NameInitializer(const ResourceName& name, const std::string& textSymbol) {
  if (name.text.empty()) return "{" + std::to_string(name.id) + ", nullptr}";
  return "{0, " + textSymbol + "}";
}

// Tests the same condition as NameInitializer, so an array is written exactly when the initializer
// will refer to it.
void EmitNameText(std::ostringstream& out, const ResourceName& name, const std::string& symbol) {
  if (!name.text.empty()) EmitUnits(out, symbol, std::u16string(name.text.begin(), name.text.end()));
}

// The prefix gives all symbols: "kIcon" makes kIconName0, kIconFile0 and the table kIcons, the
// name that EmitSource puts into kTable. The first loop writes the texts, the second the table,
// because C++ needs the arrays declared before they are used.
void EmitImages(std::ostringstream& out, const std::vector<ImageEntry>& images, const std::string& prefix) {
  // C++ has no arrays without elements, so an empty list writes nothing and Array puts a null
  // pointer in its place.
  if (images.empty()) return;
  for (size_t i = 0; i < images.size(); ++i) {
    EmitNameText(out, images[i].name, prefix + "Name" + std::to_string(i));
    EmitUnits(out, prefix + "File" + std::to_string(i), images[i].fileName);
  }
  out << "const Platform::ResourceImage " << prefix << "s[] = {\n";
  for (size_t i = 0; i < images.size(); ++i) {
    out << "    {" << NameInitializer(images[i].name, prefix + "Name" + std::to_string(i)) << ", " << prefix << "File"
        << i << ", " << images[i].width << ", " << images[i].height << ", " << images[i].bitsPerPixel << "},\n";
  }
  out << "};\n\n";
}

// Gives the pointer and count of one table, such as "kIcons, 3", or "nullptr, 0" when that table
// was not written. Callers must pass as present the same condition under which the table was
// emitted.
std::string Array(bool present, const std::string& symbol, size_t count) {
  return present ? symbol + ", " + std::to_string(count) : "nullptr, 0";
}

}  // namespace

// Builds the source bottom up: texts and bytes first, then the table of each kind that points to
// them, then kTable, which points to the tables. A new kind of resource has to keep this order or
// the generated source will not compile.
std::string EmitSource(const ResourceScript& script, const std::string& resourceFileName) {
  std::ostringstream out;
  out << "// The resources of this module, generated from " << resourceFileName
      << " by OrvaneResourceCompiler; edit that file, not this one.\n"
      << "#include \"Resources/ResourceTable.h\"\n\nnamespace {\n\n";

  for (size_t i = 0; i < script.strings.size(); ++i) {
    EmitUnits(out, "kString" + std::to_string(i), script.strings[i].text);
  }
  if (!script.strings.empty()) {
    out << "const Platform::ResourceString kStrings[] = {\n";
    for (size_t i = 0; i < script.strings.size(); ++i) {
      // The length counts UTF-16 units without the closing 0, so a text with a zero inside keeps
      // its full length. A character beyond U+FFFF counts as two.
      out << "    {" << script.strings[i].id << ", " << script.strings[i].text.size() << ", kString" << i << "},\n";
    }
    out << "};\n\n";
  }

  EmitImages(out, script.icons, "kIcon");
  EmitImages(out, script.bitmaps, "kBitmap");

  for (size_t t = 0; t < script.accelerators.size(); ++t) {
    const AcceleratorTable& table = script.accelerators[t];
    EmitNameText(out, table.name, "kAcceleratorName" + std::to_string(t));
    out << "const ACCEL kAcceleratorEntries" << t << "[] = {";
    for (const AcceleratorEntry& entry : table.entries) {
      // The values are positional and follow the field order of ACCEL: flags, key, command. The
      // comma left after the last entry is allowed in an initializer.
      out << "{" << Hex(entry.flags, 2) << ", " << Hex(entry.key, 2) << ", " << entry.command << "}, ";
    }
    out << "};\n";
  }
  if (!script.accelerators.empty()) {
    out << "const Platform::ResourceAcceleratorTable kAccelerators[] = {\n";
    for (size_t t = 0; t < script.accelerators.size(); ++t) {
      // The entry count is written beside the pointer because the table holds only a pointer,
      // which does not tell the array's length.
      out << "    {" << NameInitializer(script.accelerators[t].name, "kAcceleratorName" + std::to_string(t))
          << ", kAcceleratorEntries" << t << ", " << script.accelerators[t].entries.size() << "},\n";
    }
    out << "};\n\n";
  }

  for (size_t d = 0; d < script.data.size(); ++d) {
    const DataResource& data = script.data[d];
    EmitNameText(out, data.name, "kDataName" + std::to_string(d));
    // Aligned as the templates' 4-byte fields want.
    out << "alignas(4) const unsigned char kData" << d << "[] = {";
    // Sixteen bytes to a line: indexes 0, 16, 32 and so on start a new one.
    for (size_t i = 0; i < data.bytes.size(); ++i)
      out << (i % 16 == 0 ? "\n    " : " ") << Hex(data.bytes[i], 2) << ",";
    out << "\n};\n";
  }
  if (!script.data.empty()) {
    out << "const Platform::ResourceData kData[] = {\n";
    for (size_t d = 0; d < script.data.size(); ++d) {
      // The type is written as a number, with a null text, while the name may be either and so
      // goes through NameInitializer.
      out << "    {{" << script.data[d].type << ", nullptr}, "
          << NameInitializer(script.data[d].name, "kDataName" + std::to_string(d)) << ", kData" << d << ", "
          << script.data[d].bytes.size() << "},\n";
    }
    out << "};\n\n";
  }

  // The pointer and count pairs are positional too, so their order must match the fields of
  // ResourceTable. Two tables swapped here would at best fail to compile.
  out << "const Platform::ResourceTable kTable = {\n"
      << "    " << Array(!script.strings.empty(), "kStrings", script.strings.size()) << ",\n"
      << "    " << Array(!script.icons.empty(), "kIcons", script.icons.size()) << ",\n"
      << "    " << Array(!script.bitmaps.empty(), "kBitmaps", script.bitmaps.size()) << ",\n"
      << "    " << Array(!script.accelerators.empty(), "kAccelerators", script.accelerators.size()) << ",\n"
      << "    " << Array(!script.data.empty(), "kData", script.data.size()) << "};\n\n"
      << "// Registered before the module's other constructors run, withdrawn after its other\n"
      << "// destructors: the module's own start-up and shut-down code can load its resources.\n"
      << "[[gnu::constructor(101)]] void RegisterResources() { Platform::RegisterModuleResources(&kTable, &kTable); }\n"
      << "[[gnu::destructor(101)]] void UnregisterResources() { Platform::UnregisterModuleResources(&kTable); }\n\n"
      << "} // namespace\n";
  return out.str();
}

// Lists the resource file and each file the script names as prerequisites, so a change to any of
// them makes the output out of date.
std::string EmitDepfile(const std::filesystem::path& output, const std::filesystem::path& resourceFile,
                        const ResourceScript& script) {
  auto escape = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
      if (c == '$') out.push_back('$');
      out.push_back(c);
    }
    return out;
  };
  std::string rule = escape(output.string()) + ": " + escape(resourceFile.string());
  // The backslash before the line break continues the rule, giving each file a line of its own.
  // With no files the rule names the resource file alone.
  for (const std::filesystem::path& file : script.files) rule += " \\\n  " + escape(file.string());
  return rule + "\n";
}

}  // namespace ResourceCompiler
