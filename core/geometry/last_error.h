// Reporting the calling thread's last system error to the user.
#pragma once

// Shows the system's text for the calling thread's current errno in an information
// prompt with the caption "Error" (used after a failed file operation).
void ShowLastError();
