// A configuration library status in words, with its number in decimal and its name, for every
// report a technician reads: "the dongle disappeared (status 255, DEVICE_NOT_FOUND)".
#pragma once

#include <string>

std::string ConfigStatusText(int status);
