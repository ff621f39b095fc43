// Laying out a virtual device from the device image: for the device test fixture and
// the device console's "init".
#pragma once

#include <string>

namespace Platform::Testing {

// The image folders next to a program in <build>/bin: <build>/device-image and the
// test overlay <build>/device-image-tests. Empty when the program's path is unknown.
std::string ImageBesideProgram();
std::string TestImageBesideProgram();

// Copies every file and folder of image into root, an existing folder; files of the
// same name are replaced. False with a message in error.
bool CopyImage(const std::string& image, const std::string& root, std::string& error);

// Makes root a device: writes the marker file ".orvane-device" and gives the device's
// own state folder (.device) and what it holds owner-only access.
bool MarkDevice(const std::string& root, std::string& error);

}  // namespace Platform::Testing
