// The label type table: 128 entries indexed by the scanner driver's decoder code;
// codes without a name, and every code from 128 up, are an unknown symbology.
#include "LabelTypeTable.h"

namespace {

// Turns a decoder code into a display name through a flat array filled at compile time. A short
// list of code and name pairs is spread over 128 slots that start out with the unknown name, so a
// lookup is one range check and one array read and never gives null. The names are string
// literals, so callers have nothing to free.
constexpr const WCHAR* kUnknown = u"UNKNOWN SYMBOLOGY";

struct NamedCode {
  uint8_t Code;
  const WCHAR* Name;
};

// Gaps such as 0x3D and 0x4F are allowed, and order matters only if a code occurs twice, when the
// later row wins. A code of 128 or more would index past Names and fail to compile, because kTable
// is a constant expression.
constexpr NamedCode kNamedCodes[] = {
    {0x30, u"UPCE 0"},          {0x31, u"UPCE 1"},        {0x32, u"UPC A"},           {0x33, u"MSI"},
    {0x34, u"EAN 8"},           {0x35, u"EAN 13"},        {0x36, u"CODABAR"},         {0x37, u"CODE 39"},
    {0x38, u"D 2 OF 5"},        {0x39, u"I 2 OF 5"},      {0x3A, u"CODE 11"},         {0x3B, u"CODE 93"},
    {0x3C, u"CODE 128"},        {0x3E, u"IATA 2 OF 5"},   {0x3F, u"EAN 128"},         {0x40, u"PDF4 17"},
    {0x41, u"ISBT 128"},        {0x42, u"TRIOPTIC 39"},   {0x43, u"COUPON"},          {0x44, u"BOOKLAND"},
    {0x45, u"MICRO PDF"},       {0x46, u"CODE 32"},       {0x47, u"MACRO PDF"},       {0x48, u"MAXICODE"},
    {0x49, u"DATAMATRIX"},      {0x4A, u"QRCODE"},        {0x4B, u"MACRO MICRO PDF"}, {0x4C, u"RSS 14"},
    {0x4D, u"RSSLIM"},          {0x4E, u"RSSEXP"},        {0x50, u"POINTER"},         {0x51, u"IMAGE"},
    {0x52, u"SIGNATURE"},       {0x53, u"DOCCAP"},        {0x54, u"WEBCODE"},         {0x55, u"CUECODE"},
    {0x56, u"COMPOSITE AB"},    {0x57, u"COMPOSITE C"},   {0x58, u"TLC 39"},          {0x59, u"SUPPLIMENTARY 2"},
    {0x5A, u"SUPPLIMENTARY 5"}, {0x61, u"US POSTNET"},    {0x62, u"US PLANET"},       {0x63, u"UK POSTAL"},
    {0x64, u"JAPAN POSTAL"},    {0x65, u"AUS POSTAL"},    {0x66, u"DUTCH POSTAL"},    {0x67, u"CANADIAN POSTAL"},
    {0x70, u"CHINESE 2 OF 5"},  {0x74, u"AZTEC"},         {0x75, u"MICROQR"},         {0x76, u"KOREAN 3 OF 5"},
    {0x77, u"US4STATE"},        {0x79, u"US4STATE FICS"}, {0x7A, u"MATRIX 2 OF 5"},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof kNamedCodes / sizeof kNamedCodes[0] == 55);

struct LabelTypeTable {
  const WCHAR* Names[128];
  constexpr LabelTypeTable() : Names{} {
    // Every slot gets the default first, so that no gap is left null.
    for (const WCHAR*& name : Names) name = kUnknown;
    for (const NamedCode& named : kNamedCodes) Names[named.Code] = named.Name;
  }
};

constexpr LabelTypeTable kTable;

}  // namespace

const WCHAR* LabelTypeName(uint8_t codec) { return codec < 128 ? kTable.Names[codec] : kUnknown; }
