#pragma once

// The program's string table: every caption, message and page the program shows, looked up by its resource id.
// The id numbers are the contract; callers may use the names below where it reads better.

#include <string>

enum : int {
    sStartupDataError = 65231,  // start-up could not open the data files (followed by class and message)
    sShutdownSaveError = 65206, // shut-down could not save the data files (followed by the message)
    sKeyGenerationError = 65226,
    sRequestSendError = 65227,
    sRequestSignError = 65228,
    sBackupCaption = 65175,     // the backup window's title and the main window's action
    sConversionError = 65266,   // hex conversion failure (followed by class and message)
    sHelpNotFoundPage = 65284,  // two %s: "arquivo"/"documento", then the path or topic
};

// Default number shown in the task pages' last lines; a client may compose the pages with its own.
inline constexpr const char* kHelpDeskPhone = "0800 000 0000";

// Text of the id as single-byte Latin-1, the form that goes into data files and to the kit. Unknown id: "".
std::string LoadStr(int id);

// The same text in UTF-8, for callers that hand it to something that expects UTF-8. Unknown id: "".
std::string LoadStrUtf8(int id);

// One of the task pages (65193 to 65198) as Latin-1, its help-desk line carrying the given number.
// LoadStr gives the same page with kHelpDeskPhone. Any other id: "".
std::string LoadTaskPage(int id, const std::string& helpDeskPhone);
