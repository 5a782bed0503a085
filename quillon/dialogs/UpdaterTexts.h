// What the updater dialogs show the user: captions, message boxes, session log lines and the
// file choosers, exactly as they stand (two spaces after a full stop, a space before some line
// ends).
#pragma once

#include <string_view>

// Every message box of a dialog carries its caption.
inline constexpr std::u16string_view ERROR_CAPTION = u"ERROR";
inline constexpr std::u16string_view KQVTR_CAPTION = u"KQ-VTR NOTIFICATION";

// Message boxes.
inline constexpr std::u16string_view MSG_MEMORY = u"Memory Allocation Error";
inline constexpr std::u16string_view MSG_MISMATCH =
    u"Device and request mismatch.  Choose the interface that is connected to the computer !!";
inline constexpr std::u16string_view MSG_INVALID_SELECTION =
    u"Invalid file selection.  Choose a file with the extension .kmx";
inline constexpr std::u16string_view MSG_INVALID_DATABASE_SELECTION =
    u"Invalid file selection.  Choose a file with the extension .kdx";
inline constexpr std::u16string_view MSG_LINK_ERROR =
    u"Bramlet communication error.  Reconnect and try again.";
inline constexpr std::u16string_view MSG_OPEN_ERROR = u"Error opening the selected file.";
inline constexpr std::u16string_view MSG_NOT_COMPATIBLE =
    u"The selected file is not compatible with the connected target.";
// The question before a key or close request ends a running session; No is its default.
inline constexpr std::u16string_view MSG_STOP_FIRMWARE_UPDATE =
    u"Stopping the update now can leave the module without working firmware.  Stop the update?";
inline constexpr std::u16string_view MSG_STOP_DATABASE_UPDATE =
    u"Stopping the update now can leave the module without a working database.  Stop the "
    u"update?";

// Log lines.
inline constexpr std::u16string_view LOG_ATTEMPT_FAILED = u"Update attempt failed.\r\n";
inline constexpr std::u16string_view LOG_START = u"Start Update: ";
inline constexpr std::u16string_view LOG_DO_NOT_DISCONNECT = u"Do not disconnect\r\n";
inline constexpr std::u16string_view LOG_SYNC_ERROR = u"Sync error\r\n";
inline constexpr std::u16string_view LOG_MISMATCH = u"File and interface mismatch \r\n";
inline constexpr std::u16string_view LOG_SYNC_COMPLETE = u"Sync complete\r\n";
inline constexpr std::u16string_view LOG_ERASE_BEGIN = u"Erase begin\r\n";
inline constexpr std::u16string_view LOG_ERASE_COMPLETE = u"Erase complete\r\n";
inline constexpr std::u16string_view LOG_TRANSFER_START = u"Starting Firmware transfer\r\n";
inline constexpr std::u16string_view LOG_DATABASE_START = u"Starting Database transfer\r\n";
inline constexpr std::u16string_view LOG_TIME_OUT = u"Response time out error\r\n";
inline constexpr std::u16string_view LOG_KQVTR_TIME_OUT = u"Response time out error :<\r\n";
inline constexpr std::u16string_view LOG_UNKNOWN_RESPONSE = u"Unknown response error\r\n";
// The dongle left the bus while the session waited for the target.
inline constexpr std::u16string_view LOG_DONGLE_LOST = u"Bramlet communication error\r\n";
inline constexpr std::u16string_view LOG_TRANSFER_COMPLETE = u"Firmware transfer complete\r\n";
inline constexpr std::u16string_view LOG_DATABASE_COMPLETE = u"Database transfer complete\r\n";
inline constexpr std::u16string_view LOG_TRANSFER_ERROR = u"Firmware transfer error\r\n";
inline constexpr std::u16string_view LOG_DATABASE_ERROR = u"Database transfer error\r\n";
inline constexpr std::u16string_view LOG_INNER = u"Inner\r\n";
inline constexpr std::u16string_view LOG_OUTER = u"Outer\r\n";
inline constexpr std::u16string_view LOG_END = u"End Update: ";
inline constexpr std::u16string_view LOG_SUCCESS = u"Update Successful, OK to disconnect\r\n";
inline constexpr std::u16string_view LOG_LINE_END = u"\r\n";

// What a version box shows after a session that failed or stopped when the target does not
// report that version: the box's old value may no longer be true (an erase ended the firmware).
inline constexpr std::u16string_view VERSION_UNKNOWN = u"unknown";

// The file choosers and the files they offer.
inline constexpr std::u16string_view FIRMWARE_FILTER = u"Firmware File|*.kmx|All Files|*.*||";
inline constexpr std::u16string_view DATABASE_FILTER = u"EEPROM File|*.kdx|All Files|*.*||";
inline constexpr std::u16string_view FIRMWARE_EXTENSION = u".kmx";
inline constexpr std::u16string_view DATABASE_EXTENSION = u".kdx";
// The generic dialog's folder is followed by the model name.
inline constexpr std::u16string_view UPDATE_FILES_FOLDER =
    u"C:\\Program Files\\Vellmar\\UpdateFiles\\";
inline constexpr std::u16string_view KQVTR_FILES_FOLDER =
    u"C:\\Program Files\\Vellmar\\Update Files\\KQ-VTR";
