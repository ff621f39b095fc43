// XmlBenchmark: speed of the XML text form on configuration-like documents: a profile of
// a few KB (indented, as edited by hand) and main configurations of a few MB holding
// many profiles (compact, as the system saves them, and indented). For each document it
// measures parsing into a tree, the same bytes through Expat alone with empty callbacks,
// and writing the tree as compact text. Tree parsing is timed twice: with the tree's
// destruction (TreeParse) and without it (TreeBuild). The last lines give the ratios of
// tree parsing to raw Expat and the heap a parsed tree holds per byte of its text.
//
// Run: XmlBenchmark [--benchmark_filter=...]; build with CMAKE_BUILD_TYPE=RelWithDebInfo.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Xml.h"

namespace {

bool g_counting = false;
size_t g_liveBytes = 0;

void* CountedNew(size_t size, bool nothrow) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    if (nothrow) {
      return nullptr;
    }
    throw std::bad_alloc();
  }
  if (g_counting) {
    g_liveBytes += malloc_usable_size(block) + sizeof(size_t);
  }
  return block;
}

void CountedDelete(void* block) {
  if (block != nullptr && g_counting) {
    g_liveBytes -= malloc_usable_size(block) + sizeof(size_t);
  }
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return CountedNew(size, false); }
void* operator new[](size_t size) { return CountedNew(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNew(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedNew(size, true); }
void operator delete(void* block) noexcept { CountedDelete(block); }
void operator delete[](void* block) noexcept { CountedDelete(block); }
void operator delete(void* block, size_t) noexcept { CountedDelete(block); }
void operator delete[](void* block, size_t) noexcept { CountedDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { CountedDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { CountedDelete(block); }

namespace {

// Indentation helper: a line feed and depth tabs, or nothing for compact text.
std::string Line(bool indent, int depth) {
  return indent ? "\n" + std::string(static_cast<size_t>(depth), '\t') : std::string();
}

// One profile: plug-in settings, inputs, outputs and data paths with rules.
std::string ProfileBody(int index, bool indent, int depth) {
  const std::string n = std::to_string(index);
  std::string s;
  s += Line(indent, depth) + "<PlugIns>";
  for (int i = 0; i < 4; ++i) {
    const std::string k = std::to_string(i);
    s += Line(indent, depth + 1) + "<PlugIn name='Input" + k + "' filename='OVInput" + k +
         ".dll' enabled='1' id='{6F2B" + k + "A10-0C1D-4E5F-8A9B-" + n + "}'>";
    s += Line(indent, depth + 2) + "<Setting name='Port'>COM" + k + ":</Setting>";
    s += Line(indent, depth + 2) + "<Setting name='Baud'>9600</Setting>";
    s += Line(indent, depth + 2) + "<Setting name='Prefix'>&lt;STX&gt;</Setting>";
    s += Line(indent, depth + 1) + "</PlugIn>";
  }
  s += Line(indent, depth) + "</PlugIns>";
  s += Line(indent, depth) + "<Input>";
  for (int i = 0; i < 3; ++i) {
    const std::string k = std::to_string(i);
    s += Line(indent, depth + 1) + "<Device name='Scanner" + k + "' type='1' enabled='1' beep='1' led='1'>";
    s += Line(indent, depth + 2) +
         "<Symbologies><Code128 enabled='1'/><Ean13 enabled='1'/>"
         "<Qr enabled='0' maxlength='4096'/></Symbologies>";
    s += Line(indent, depth + 2) + "<Trigger mode='level' timeout='5000'/>";
    s += Line(indent, depth + 1) + "</Device>";
  }
  s += Line(indent, depth) + "</Input>";
  s += Line(indent, depth) + "<Output>";
  s += Line(indent, depth + 1) +
       "<Keystroke enabled='1' delay='0' application='pword.exe'>"
       "<Suffix>{ENTER}</Suffix></Keystroke>";
  s += Line(indent, depth + 1) + "<Clipboard enabled='0'/>";
  s += Line(indent, depth) + "</Output>";
  s += Line(indent, depth) + "<DataPaths>";
  for (int i = 0; i < 4; ++i) {
    const std::string k = std::to_string(i);
    s += Line(indent, depth + 1) + "<DataPath name='Path" + k + "' input='Scanner" + k + "' output='Keystroke'>";
    s += Line(indent, depth + 2) + "<Rule name='Strip' match='^0+' replace='' />";
    s += Line(indent, depth + 2) + "<Rule name='Wrap' match='(.*)' replace='[$1] &amp; done' />";
    s += Line(indent, depth + 2) + "<Format>Label \"" + n + "\": %s</Format>";
    s += Line(indent, depth + 1) + "</DataPath>";
  }
  s += Line(indent, depth) + "</DataPaths>";
  return s;
}

std::string SmallProfile() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profile name='Default' version='3'>" + ProfileBody(0, true, 1) +
         "\n</Profile>";
}

std::string LargeConfig(bool indent) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVConfig definitiontimestamp='0'>";
  s += Line(indent, 1) + "<Log><LogLevel>2</LogLevel></Log>";
  s += Line(indent, 1) + "<Profiles>";
  for (int i = 0; s.size() < 4u * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    s += Line(indent, 2) + "<Profile name='Profile" + n + "' filename='Profile" + n + "' active='0' enabled='1'>";
    s += ProfileBody(i, indent, 3);
    s += Line(indent, 2) + "</Profile>";
  }
  s += Line(indent, 1) + "</Profiles>" + Line(indent, 0) + "</OVConfig>";
  return s;
}

struct Document {
  std::string name;
  std::string text;
};

const std::vector<Document>& Documents() {
  static const std::vector<Document> documents = {
      {"profile_4KB", SmallProfile()},
      {"config_4MB", LargeConfig(false)},
      {"config_4MB_indented", LargeConfig(true)},
  };
  return documents;
}

void BM_TreeParse(benchmark::State& state, const Document* document) {
  for (auto _ : state) {
    CXmlDocument doc;
    benchmark::DoNotOptimize(doc.Parse(document->text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document->text.size()));
}

// The same without the tree's destruction, which is timed apart: trees are kept and
// destroyed with the clock stopped.
void BM_TreeBuild(benchmark::State& state, const Document* document) {
  std::vector<CXmlNode*> trees;
  for (auto _ : state) {
    CXmlNode* doc = CreateXmlDocument();
    benchmark::DoNotOptimize(doc->Parse(document->text.c_str()));
    trees.push_back(doc);
    if (trees.size() == 8) {
      state.PauseTiming();
      for (CXmlNode* tree : trees) {
        ReleaseXmlNode(tree);
      }
      trees.clear();
      state.ResumeTiming();
    }
  }
  for (CXmlNode* tree : trees) {
    ReleaseXmlNode(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document->text.size()));
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

void BM_ExpatRaw(benchmark::State& state, const Document* document) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    benchmark::DoNotOptimize(
        XML_Parse(parser, document->text.data(), static_cast<int>(document->text.size()), XML_TRUE));
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document->text.size()));
}

void BM_Serialize(benchmark::State& state, const Document* document) {
  CXmlDocument doc;
  doc.Parse(document->text.c_str());
  std::string buffer(doc.GetStringLength(1), '\0');
  for (auto _ : state) {
    const uint32_t size = doc.GetStringLength(1);
    benchmark::DoNotOptimize(doc.ToString(buffer.data(), static_cast<int32_t>(size)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size() - 1));
}

// Heap bytes a parsed tree of the document holds, per byte of text: the chunks that
// glibc hands out for the tree's operator new blocks (usable size and header word),
// counted by the replaced operators below while a tree is built.
double TreeBytesPerByte(const Document& document) {
  g_liveBytes = 0;
  g_counting = true;
  CXmlNode* doc = CreateXmlDocument();
  doc->Parse(document.text.c_str());
  const size_t held = g_liveBytes;
  g_counting = false;
  ReleaseXmlNode(doc);
  return static_cast<double>(held) / static_cast<double>(document.text.size());
}

// Console output as usual, and the rates kept for the closing comparison.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (run.error_occurred || found == run.counters.end()) {
        continue;
      }
      if (run.run_type == Run::RT_Iteration) {
        m_rates[run.run_name.str()] = found->second.value;
      } else if (run.aggregate_name == "median") {
        m_medians[run.run_name.str()] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nRatios to raw Expat (MB = 10^6 bytes; medians when repeated):\n");
    for (const Document& document : Documents()) {
      const double raw = Rate("ExpatRaw/" + document.name);
      if (raw <= 0) {
        continue;
      }
      const double parse = Rate("TreeParse/" + document.name);
      const double build = Rate("TreeBuild/" + document.name);
      std::printf(
          "%-20s raw Expat %7.1f MB/s | tree parse incl. destroy %7.1f MB/s, ratio %.2f"
          " | tree parse excl. destroy %7.1f MB/s, ratio %.2f",
          document.name.c_str(), raw / 1e6, parse / 1e6, parse / raw, build / 1e6, build / raw);
      const double serialise = Rate("Serialize/" + document.name);
      if (serialise > 0) {
        std::printf(" | serialise %7.1f MB/s", serialise / 1e6);
      }
      std::printf(" | tree memory %.2f bytes per byte of text\n", TreeBytesPerByte(document));
    }
  }

private:
  // With --benchmark_repetitions the median of the repetitions, else the single run.
  double Rate(const std::string& name) const {
    const auto median = m_medians.find(name);
    if (median != m_medians.end()) {
      return median->second;
    }
    const auto found = m_rates.find(name);
    return found == m_rates.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> m_rates;
  std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Document& document : Documents()) {
    benchmark::RegisterBenchmark(("TreeParse/" + document.name).c_str(), BM_TreeParse, &document);
    benchmark::RegisterBenchmark(("TreeBuild/" + document.name).c_str(), BM_TreeBuild, &document);
    benchmark::RegisterBenchmark(("ExpatRaw/" + document.name).c_str(), BM_ExpatRaw, &document);
    benchmark::RegisterBenchmark(("Serialize/" + document.name).c_str(), BM_Serialize, &document);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
