// The replies of a target that every model's session sees, as the host reads them.
#pragma once

#include <string>

inline const std::string SYNC_OK = "[res<sync>ok]";
inline const std::string ERASE_OK = "[res<erase>ok]";
inline const std::string OK_LINE = "[res<update>ok]\n";
inline const std::string COMPLETE = "[res<update>complete]";
inline const std::string END = "[res<update>end]";
