// The sample files the command line's tests run on.
#pragma once

#include <string>

inline const std::string SAMPLES = QUILLON_SAMPLES_DIR;
inline const std::string KM7_FILE = SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx";
inline const std::string PARAMETERS = SAMPLES + "/deviceparameters.txt";
