// Reading a station profile: the JSON keys, each pinned file read once, hashed, copied to a
// private folder and checked there as the updater checks a file.
#include "quillon/station/StationProfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "bridgeupdate/DeviceParameters.h"
#include "platform/text/WideText.h"
#include "platform/textfile/RegularFile.h"
#include "quillon/app/ModelTable.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/SessionForms.h"
#include "quillon/dialogs/UpdateFileCheck.h"
#include "quillon/station/Sha256.h"

namespace {
using Json = nlohmann::json;

// Each top-level key the profile may hold; CheckKeys refuses any other key, so a misspelt key such
// as "retry" stops the load instead of being quietly ignored.
const std::set<std::string> PROFILE_KEYS = {
    "station", "models",        "allow_older",       "retries",
    "jobs",    "dongle_update", "dongle_parameters", "dongle_parameters_sha256"};
// The keys one model's entry may hold; "database" and "database_sha256" are only accepted for the
// KQ-VTR (see ParseModel).
const std::set<std::string> MODEL_KEYS = {"firmware", "sha256", "version", "database",
                                          "database_sha256"};
// A pinned file larger than this is no update file; reading it stops there.
constexpr std::size_t FILE_LIMIT = 64 * 1024 * 1024;
// The copies are made read-only for their owner once fully written, so nothing run as the
// station's user rewrites a checked file by accident.
constexpr mode_t COPY_MODE = 0400;
// mkdtemp replaces the six X's in place with a unique suffix.
constexpr const char* COPY_FOLDER_PATTERN = "quillon-station.XXXXXX";
constexpr int MAX_RETRIES = 100;
// The copy's name in the private folder, beside the models' folders.
constexpr const char* DONGLE_PARAMETERS_COPY = "deviceparameters.txt";

// Thrown by every check below and caught only in ParseStationProfile and LoadStationProfile, so a
// helper nested several calls deep can end the whole load with its one-line reason.
struct Refusal {
    std::string reason;
};

[[noreturn]] void Refuse(const std::string& reason) {
    throw Refusal{reason};
}

// Only refuses keys that are not known; whether a key is required is left to the reader of that
// key (Text refuses a missing one, ValueOr and Count fall back to a default).
void CheckKeys(const Json& object, const std::set<std::string>& known, const std::string& where) {
    if (!object.is_object()) {
        Refuse(where + ": must be an object");
    }
    for (const auto& [key, value] : object.items()) {
        if (known.count(key) == 0) {
            Refuse(where + ": unknown key \"" + key + "\"");
        }
    }
}

// A missing key, a value that is not a string and an empty string all get the same refusal, so a
// required text is never empty after this returns.
std::string Text(const Json& object, const std::string& key, const std::string& where) {
    if (!object.contains(key) || !object[key].is_string() ||
        object[key].get<std::string>().empty()) {
        Refuse(where + ": \"" + key + "\" must be a text that is not empty");
    }
    return object[key].get<std::string>();
}

// The kind check is passed as a member-function pointer, e.g. &Json::is_boolean, so "allow_older":
// 1 is refused rather than converted; an absent key gives the fallback.
template <class T>
T ValueOr(const Json& object, const std::string& key, T fallback, bool (Json::*is)() const) {
    if (!object.contains(key)) {
        return fallback;
    }
    if (!(object[key].*is)()) {
        Refuse("\"" + key + "\" has the wrong kind of value");
    }
    return object[key].get<T>();
}

// Reads in 64 KiB chunks until end of file; a read interrupted by a signal is retried, any other
// read error refuses with the path.
std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path) {
    const OpenedFile opened = OpenRegularForReading(path.string());
    if (opened.fd < 0) {
        Refuse(path.string() + ": " + OpenFailureText(opened.error));
    }
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk{};
    for (;;) {
        const ssize_t count = read(opened.fd, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            close(opened.fd);
            Refuse(path.string() + ": " + OpenFailureText(error));
        }
        if (count == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
        // Checked after each chunk is appended, so a file of exactly FILE_LIMIT bytes is accepted
        // and one byte more is refused, having read at most one chunk beyond the limit.
        if (bytes.size() > FILE_LIMIT) {
            close(opened.fd);
            Refuse(path.string() + ": too large for an update file");
        }
    }
    close(opened.fd);
    return bytes;
}

// Takes the bytes up to the first CR or LF, then the last run of non-blank characters; for
// "KM7-HS21 firmware 1.05 \r\n..." the end is the "5" and the start is just after the blank before
// "1", giving "1.05". A blank or empty first line gives "".
std::string LastWordOfFirstLine(const std::vector<std::uint8_t>& bytes) {
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == '\r' || byte == '\n') {
            break;
        }
        line.push_back(static_cast<char>(byte));
    }
    const std::size_t end = line.find_last_not_of(" \t");
    if (end == std::string::npos) {
        return {};
    }
    // Searches backwards from the last non-blank character; no blank before it means the word
    // starts the line, so start becomes 0.
    const std::size_t start = line.find_last_of(" \t", end);
    return line.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// O_EXCL refuses a name that already exists and O_NOFOLLOW refuses a symbolic link, so a copy is
// always a new file written by this call, e.g. two pins of one model that share a file name end
// with a refusal rather than one overwriting the other.
void WriteCopy(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Refuse(path + ": " + OpenFailureText(errno));
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + at, bytes.size() - at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = errno;
            close(fd);
            Refuse(path + ": " + OpenFailureText(error));
        }
        at += static_cast<std::size_t>(written);
    }
    // The mode is lowered only after all bytes are written, since the file is opened for writing
    // with 0600.
    if (fchmod(fd, COPY_MODE) != 0 || close(fd) != 0) {
        Refuse(path + ": " + OpenFailureText(errno));
    }
}

// Reads the file once, compares its hash with the pin, keeps a private copy and checks the copy
// as the updater checks a file of its session's form.
void Pin(const std::filesystem::path& folder, const std::string& copies, PinnedFile& file,
         const std::string& model, const SessionForm& session) {
    // The hash, the version and the copy all come from these same bytes, read once, so the file is
    // never reopened between the check and the write.
    file.bytes = ReadWhole(folder / file.name);
    const std::string found = Sha256Hex(file.bytes);
    if (found != file.sha256) {
        Refuse(file.name + ": SHA-256 is " + found + ", the profile pins " + file.sha256);
    }
    file.version = LastWordOfFirstLine(file.bytes);
    // Only the last component of the pinned name is kept, so "builds/fw.kmx" is copied as <model
    // folder>/fw.kmx.
    file.copy =
        (std::filesystem::path(copies) / std::filesystem::path(file.name).filename()).string();
    WriteCopy(file.copy, file.bytes);
    // The updater's check runs on the copy, the file the sessions will send, not on the file in
    // the profile's folder.
    if (const auto refusal =
            UpdateFileRefusal(FromUtf8(file.copy), FromUtf8(model), session.file)) {
        Refuse(file.name + ": " + ToUtf8(*refusal));
    }
}

// The pins are stored in this lower-case form, so a SHA-256 written in upper-case hex in the
// profile still matches the digest Pin computes.
std::string LowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Only parses the entry; no file is read here, so ParseStationProfile can use it without touching
// the disk.
PinnedModel ParseModel(const std::string& model, const Json& entry) {
    const std::string where = "models." + model;
    CheckKeys(entry, MODEL_KEYS, where);
    if (FindModel(FromUtf8(model)) < 0) {
        Refuse(where + ": no such model");
    }
    PinnedModel pinned;
    pinned.model = model;
    pinned.version = Text(entry, "version", where);
    pinned.firmware.name = Text(entry, "firmware", where);
    pinned.firmware.sha256 = LowerCase(Text(entry, "sha256", where));
    // Either database key brings in both: with only "database" given, the Text call for
    // "database_sha256" refuses.
    if (entry.contains("database") || entry.contains("database_sha256")) {
        if (FromUtf8(model) != KQVTR_MODEL_NAME) {
            Refuse(where + ": only the KQ-VTR has a database");
        }
        pinned.database = PinnedFile{Text(entry, "database", where),
                                     LowerCase(Text(entry, "database_sha256", where)),
                                     {},
                                     {},
                                     {}};
    }
    return pinned;
}

// Each model's files, in a private folder of its own (two models may pin files of one name).
void PinModel(const std::filesystem::path& folder, const std::string& copies, PinnedModel& pinned) {
    // Each model gets its own 0700 folder under the copy folder; mkdir fails if it already exists.
    const std::string own = (std::filesystem::path(copies) / pinned.model).string();
    if (mkdir(own.c_str(), 0700) != 0) {
        Refuse(own + ": " + OpenFailureText(errno));
    }
    const bool kqvtr = FromUtf8(pinned.model) == KQVTR_MODEL_NAME;
    Pin(folder, own, pinned.firmware, pinned.model,
        kqvtr ? KQVTR_FIRMWARE_SESSION : GENERIC_FIRMWARE_SESSION);
    // The version is read from the firmware's first line in Pin; it must equal the profile's
    // "version" exactly as text, so "1.05" and "1.050" differ. A database's version is not
    // compared.
    if (pinned.firmware.version != pinned.version) {
        Refuse(pinned.firmware.name + ": holds version " + pinned.firmware.version +
               ", the profile pins " + pinned.version);
    }
    if (pinned.database) {
        Pin(folder, own, *pinned.database, pinned.model, KQVTR_DATABASE_SESSION);
    }
}

// The dongle parameters file, as the firmware is: read once, its hash compared with the pin, a
// private copy kept, and the copy checked as Bramlet Update checks a parameters file.
void PinDongleParameters(const std::filesystem::path& folder, const std::string& copies,
                         PinnedFile& file) {
    file.bytes = ReadWhole(folder / file.name);
    const std::string found = Sha256Hex(file.bytes);
    if (found != file.sha256) {
        Refuse(file.name + ": SHA-256 is " + found + ", the profile pins " + file.sha256);
    }
    // The fixed name keeps this copy in the copy folder itself, apart from the per-model folders.
    file.copy = (std::filesystem::path(copies) / DONGLE_PARAMETERS_COPY).string();
    WriteCopy(file.copy, file.bytes);
    DeviceParameters parameters;
    // Checked on the copy, like the firmware, so the parameters the sessions use are the ones that
    // passed this check.
    if (!ReadDeviceParameters(file.copy, parameters)) {
        Refuse(file.name + ": cannot be read");
    }
    if (const std::optional<std::string> refusal = ParameterRefusal(parameters)) {
        Refuse(file.name + ": " + *refusal);
    }
}

// Only an unsigned JSON integer inside least..most is accepted; a negative number, a fraction or a
// string is refused, and an absent key gives the fallback. E.g. "retries": 101 exceeds MAX_RETRIES
// and is refused, while a missing "jobs" gives 8.
int Count(const Json& json, const std::string& key, int fallback, int least, int most) {
    if (!json.contains(key)) {
        return fallback;
    }
    // The range is checked as 64-bit before narrowing, so a huge value is refused instead of
    // wrapping when read as int.
    if (!json[key].is_number_unsigned() || json[key].get<std::uint64_t>() < std::uint64_t(least) ||
        json[key].get<std::uint64_t>() > std::uint64_t(most)) {
        Refuse("\"" + key + "\" must be a whole number from " + std::to_string(least) + " to " +
               std::to_string(most));
    }
    return json[key].get<int>();
}

StationProfile Parse(std::string_view text) {
    // With exceptions off, text that is not JSON gives a discarded value rather than a throw.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        Refuse("profile: not JSON");
    }
    CheckKeys(json, PROFILE_KEYS, "profile");
    StationProfile profile;
    profile.station = Text(json, "station", "profile");
    profile.allowOlder = ValueOr(json, "allow_older", false, &Json::is_boolean);
    profile.dongleUpdate = ValueOr(json, "dongle_update", false, &Json::is_boolean);
    // A dongle's configuration is written only from a file the profile pins.
    if (profile.dongleUpdate || json.contains("dongle_parameters") ||
        json.contains("dongle_parameters_sha256")) {
        // The parameter keys without "dongle_update": true are refused; with it, Text refuses a
        // missing or empty "dongle_parameters" or "dongle_parameters_sha256".
        if (!profile.dongleUpdate) {
            Refuse("profile: \"dongle_parameters\" goes with \"dongle_update\": true");
        }
        profile.dongleParameters =
            PinnedFile{Text(json, "dongle_parameters", "profile"),
                       LowerCase(Text(json, "dongle_parameters_sha256", "profile")),
                       {},
                       {},
                       {}};
    }
    // Defaults: one retry (from 0 to MAX_RETRIES) and eight jobs (from 1 to MAX_JOBS).
    profile.retries = Count(json, "retries", 1, 0, MAX_RETRIES);
    profile.jobs = Count(json, "jobs", 8, 1, MAX_JOBS);
    // An empty "models" object is refused as well, so a loaded profile names at least one model.
    if (!json.contains("models") || !json["models"].is_object() || json["models"].empty()) {
        Refuse("profile: \"models\" must name at least one model");
    }
    for (const auto& [model, entry] : json["models"].items()) {
        profile.models[model] = ParseModel(model, entry);
    }
    return profile;
}

// Prefers XDG_RUNTIME_DIR only when it is an absolute path; otherwise, including when it is unset,
// the system temporary folder is used.
std::string MakeCopyFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path base = runtime != nullptr && *runtime == '/'
                                           ? std::filesystem::path(runtime)
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / COPY_FOLDER_PATTERN).string();
    if (mkdtemp(pattern.data()) == nullptr) {  // mkdtemp makes it 0700
        Refuse(pattern + ": " + OpenFailureText(errno));
    }
    return pattern;
}
}  // namespace

// An empty copies path means no folder was made, as after ParseStationProfile or a failure before
// MakeCopyFolder; removal errors are ignored.
void RemoveCopies(const StationProfile& profile) {
    if (!profile.copies.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile.copies, ignored);
    }
}

// Catches both Refusal and library exceptions, e.g. a type error while reading a value, and
// returns either as one-line text; copies stays empty because no folder is made.
std::variant<StationProfile, std::string> ParseStationProfile(std::string_view text) {
    try {
        return Parse(text);
    } catch (const Refusal& refusal) {
        return refusal.reason;
    } catch (const Json::exception& error) {
        return std::string("profile: ") + error.what();
    }
}

std::variant<StationProfile, std::string> LoadStationProfile(const std::filesystem::path& path) {
    // Declared outside the try so the handlers can remove whatever copy folder was already made;
    // if Parse itself fails, copies is still empty and nothing is removed.
    StationProfile profile;
    try {
        const std::vector<std::uint8_t> text = ReadWhole(path);
        profile = Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        // The folder is made only after the text has parsed; the pinned names are then read
        // relative to the profile's own folder, or to the working directory when the path has no
        // folder part.
        profile.copies = MakeCopyFolder();
        for (auto& [model, pinned] : profile.models) {
            PinModel(path.parent_path(), profile.copies, pinned);
        }
        if (profile.dongleParameters) {
            PinDongleParameters(path.parent_path(), profile.copies, *profile.dongleParameters);
        }
    } catch (const Refusal& refusal) {
        RemoveCopies(profile);
        return refusal.reason;
    } catch (const Json::exception& error) {
        RemoveCopies(profile);
        return std::string("profile: ") + error.what();
    }
    return profile;
}
