// The results a modal window hands back: the number of the button that
// closed it. The message dialog, the plain message box, the password dialog
// and the entity form all answer with these, and a test scripts them.
#pragma once

inline constexpr int mrNone = 0;   // the button does not close the window
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;
