// The engine functions that create, fill from a feedback element, write and free
// FeedbackSettings records; every plug-in reads its feedback elements through them.
//
// A feedback element (one per event of a plug-in, e.g. GoodDecode) has the children
//   Beeper   {Enabled, Freq, Time, Volume}  on when present, unless Enabled is 0
//   LED      {Enabled, Time, LEDColor}      on only with Enabled not 0; Time 1000 by default
//   WaveFile {Enabled, File}                on only with Enabled not 0
//   Vibrator {Enabled, Time}                on only with Enabled not 0
// with integer values, File a text.
//
//   FeedbackSettings* goodDecode = nullptr;
//   NewFeedbackSettings(&goodDecode);
//   ReadFeedbackSettings(&goodDecode, element);   // then host->PlayFeedback(goodDecode)
//   DeleteFeedbackSettings(&goodDecode);
#pragma once

#include "FeedbackSettings.h"

class CXmlNode;

// A new zeroed record into the holder; the holder is left empty when memory runs out.
void NewFeedbackSettings(FeedbackSettings** holder);
// Frees the record and its wave file text; the holder becomes empty.
void DeleteFeedbackSettings(FeedbackSettings** holder);
// Clears the record (freeing its wave file text) and fills it from the feedback
// element; with no element the record stays clear. An empty holder is left alone.
void ReadFeedbackSettings(FeedbackSettings** holder, CXmlNode* element);
// Appends Beeper {Enabled, Freq, Time}, LED {Enabled, Time}, WaveFile {Enabled,
// File} and Vibrator {Enabled, Time} to the element, Enabled 1 where the flag is set.
void WriteFeedbackSettings(FeedbackSettings** holder, CXmlNode* element);
