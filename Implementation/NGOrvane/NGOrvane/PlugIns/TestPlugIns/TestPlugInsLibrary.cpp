// The entry of the test plug-in libraries OVTestPlugIns.dll and (built with
// OV_TEST_SECOND_LIBRARY) OVTestSecond.dll: their module tables and GetOVClassFactory.
#include <array>
#include <cstddef>
#include <new>

#include "CTestClassFactory.h"
#include "CTestInputPlugIn.h"
#include "CTestOutputPlugIn.h"
#include "CTestProcessPlugIn.h"

namespace {

template <class T> IPlugIn* Create() { return new (std::nothrow) T(); }
[[maybe_unused]] IPlugIn* CreateRefusingInput() { return new (std::nothrow) CTestInputPlugIn(true); }
[[maybe_unused]] IPlugIn* CreateExtraOutput() { return new (std::nothrow) CTestOutputPlugIn(u"Extra Test Output"); }

#ifndef OV_TEST_SECOND_LIBRARY
constexpr TestModuleRow kRows[] = {
    {"TESTINPUT", OrvaneModuleVersion, KindInput, u"Test Input Plug-In", Create<CTestInputPlugIn>},
    {"TESTPROCESS", OrvaneModuleVersion, KindProcess, u"Test Process Plug-In", Create<CTestProcessPlugIn>},
    {"TESTOUTPUT", OrvaneModuleVersion, KindOutput, u"Test Output Plug-In", Create<CTestOutputPlugIn>},
    {"TESTNOINIT", OrvaneModuleVersion, KindInput, u"Test Input Without Init", CreateRefusingInput},
    {"TESTNOINST", OrvaneModuleVersion, KindOutput, u"Test Missing Module", nullptr},
    {nullptr, 0, 0, nullptr, nullptr},
};
#else
// A second library: a module the first one offers too, and one of its own.
constexpr TestModuleRow kRows[] = {
    {"TESTINPUT", 0x20000, KindInput, u"Second Test Input", Create<CTestInputPlugIn>},
    {"TESTEXTRA", OrvaneModuleVersion, KindOutput, u"Extra Test Output", CreateExtraOutput},
    {nullptr, 0, 0, nullptr, nullptr},
};
#endif
constexpr size_t kRowCount = std::size(kRows);

const ModuleDescriptor* Table() {
  static const std::array<ModuleDescriptor, kRowCount> table = [] {
    std::array<ModuleDescriptor, kRowCount> descriptors{};  // the last one stays all zero
    for (size_t i = 0; i + 1 < kRowCount; ++i) {
      descriptors[i] = ModuleDescriptor{ModuleIdFromText(kRows[i].id), kRows[i].version, kRows[i].kind, kRows[i].name};
    }
    return descriptors;
  }();
  return table.data();
}

}  // namespace

// A new factory on every call: the plug-in manager frees the one it takes.
OV_PLUGIN_EXPORT IOVClassFactory* GetOVClassFactory() { return new (std::nothrow) CTestClassFactory(kRows, Table()); }
