// The fixture of the data-path tests: a fake engine, the fake plug-ins IN (input), OUT
// (output), PROC (process, passes packets on) and QUEUE (passes packets on at once),
// profile text helpers, and the data-path manager under test. Runs on a throw-away
// device, since the manager makes kernel objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDataPathManager.h"
#include "CXmlNode.h"
#include "DataPathFakes.h"
#include "Testing/DeviceFixture.h"

namespace DataPathTesting {

// <Path> with the given input, the inner text (Queue, Process, Enabled) and output.
inline std::string PathXml(const std::string& inner = "", const char* input = "IN", const char* output = "OUT") {
  return std::string("<Path><Input><PlugIn id='") + input + "'/></Input>" + inner + "<Output><PlugIn id='" + output +
         "'/></Output></Path>";
}

// A profile listing IN, OUT and PROC, with these Path elements and any further children.
inline std::string ProfileXml(const std::string& paths, const std::string& extra = "") {
  return "<OVProfileConfig><PlugIns><Input><PlugIn id='IN'/></Input><Output><PlugIn id='OUT'/></Output>"
         "<Process><PlugIn id='PROC'/></Process></PlugIns><DataPaths>" +
         paths + "</DataPaths>" + extra + "</OVProfileConfig>";
}

// Names parameterised cases by their "name" field.
struct CaseName {
  template <class T> std::string operator()(const ::testing::TestParamInfo<T>& entry) const { return entry.param.name; }
};

class CDataPathTest : public Platform::Testing::CDeviceTest {
protected:
  using Role = CFakePlugIn::Role;

  CDataPathTest() {
    m_engine.Add("IN", m_input);
    m_engine.Add("OUT", m_output);
    m_engine.Add("PROC", m_process);
    m_engine.Add("QUEUE", m_queue);
  }

  // Parses the profile (kept alive until the next Load) and loads it.
  uint32_t Load(const std::string& xml) {
    auto document = std::make_unique<CXmlDocument>();
    EXPECT_EQ(document->Parse(xml.c_str()), 1) << xml;
    const uint32_t result = m_paths.LoadProfile(document.get());
    m_documents.push_back(std::move(document));
    return result;
  }

  // Loads, starts and switches the inputs on.
  void Run(const std::string& xml) {
    ASSERT_EQ(Load(xml), 1u);
    m_paths.Start();
    m_paths.ResumeInputs();
  }

  // "IN>QUEUE>PROC>OUT" for a path's steps, "!" in front of a disabled path.
  std::string Steps(uint32_t path) const {
    std::string text = m_paths.IsPathDisabled(path) ? "!" : "";
    for (int32_t index : m_paths.GetPathRouters(path)) {
      char id[12];
      ModuleIdToText(*m_paths.GetRouter(index)->GetModuleId(), id);
      text += (text.empty() || text == "!" ? "" : ">") + std::string(id);
    }
    return text;
  }

  std::vector<std::string> AllSteps() const {
    std::vector<std::string> all;
    for (uint32_t p = 0; p < m_paths.GetPathCount(); ++p) all.push_back(Steps(p));
    return all;
  }

  CFakeEngine m_engine;
  CFakePlugIn m_input{Role::Input, u"Fake Input"};
  CFakePlugIn m_output{Role::Output, u"Fake Output"};
  CFakePlugIn m_process{Role::Process, u"Fake Process"};
  CFakePlugIn m_queue{Role::Process, u"Fake Queue"};
  CFakePlugIn m_spare{Role::Output, u"Spare Output"};      // not added; for tests that need one more
  std::vector<std::unique_ptr<CXmlDocument>> m_documents;  // outlive the manager's handles
  CDataPathManager m_paths{m_engine};
};

}  // namespace DataPathTesting
