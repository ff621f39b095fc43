// Test-side helpers for the modules of OVTestPlugIns.dll (see TestPlugIns.h): send a
// request document to a module and read back what it recorded. For tests that link
// the XML library; they reach the modules through IPlugIn (or a Router's SetConfig).
//
//   TestPlugIns::Request send("<Send data='abc'/>");
//   input->SetConfig(send.Node());                     // send.Attribute("results")
//   for (const TestPlugIns::Call& call : TestPlugIns::ReadCalls(output)) ...
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CXmlNode.h"
#include "IPlugIn.h"
#include "TestPlugIns.h"

namespace TestPlugIns {

// A one-element request document, parsed from its text.
class Request {
public:
  explicit Request(const char* text) : m_document(std::make_unique<CXmlDocument>()) {
    m_parsed = m_document->Parse(text) == 1;
  }
  bool Parsed() const { return m_parsed; }
  CXmlNode* Node() const { return m_document.get(); }
  // An attribute the module wrote back ("sent", "results").
  std::string Attribute(const char* name) const { return m_document->GetAttribute(name, ""); }

private:
  std::unique_ptr<CXmlDocument> m_document;
  bool m_parsed = false;
};

// SetConfig with a request document; the module's answer.
inline uint32_t SendRequest(IPlugIn* module, const char* text) {
  Request request(text);
  return request.Parsed() && module != nullptr ? module->SetConfig(request.Node()) : 1u;
}

// One recorded call: its op, its attributes and its text (the packet's data as UTF-8).
struct Call {
  std::string op;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::string Get(const std::string& name) const {
    const auto found = attributes.find(name);
    return found != attributes.end() ? found->second : std::string();
  }
};

struct Record {
  std::string name;
  int instances = -1;  // modules of the library alive when read
  std::vector<Call> calls;
};

inline Record ReadRecord(IPlugIn* module) {
  Record record;
  if (module == nullptr) return record;
  CXmlDocument document;
  module->GetConfig(&document);
  record.name = document.GetAttribute("name", "");
  record.instances = document.GetAttributeInt("instances", -1);
  CXmlNode* child = document.CreateHandle();
  for (int32_t i = 0; i < document.GetChildCount(); ++i) {
    if (document.GetChild(child, i) == 0) continue;
    Call call;
    call.op = child->GetAttribute("op", "");
    for (int32_t a = 0; a < child->GetAttributeCount(); ++a) {
      call.attributes[child->GetAttributeName(a)] = child->GetAttributeValue(a);
    }
    call.text = child->GetValue();
    record.calls.push_back(std::move(call));
  }
  document.ReleaseHandle(child);
  return record;
}

// The calls of one op, in order ("ProcessData" for the packets that arrived).
inline std::vector<Call> ReadCalls(IPlugIn* module, const std::string& op) {
  std::vector<Call> calls;
  for (Call& call : ReadRecord(module).calls) {
    if (call.op == op) calls.push_back(std::move(call));
  }
  return calls;
}

// The data texts of the packets that reached the module, in order.
inline std::vector<std::string> ReceivedTexts(IPlugIn* module) {
  std::vector<std::string> texts;
  for (const Call& call : ReadCalls(module, "ProcessData")) texts.push_back(call.text);
  return texts;
}

}  // namespace TestPlugIns
