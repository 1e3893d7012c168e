// The line fixer's own texts: its title, usage and numbered messages.
#pragma once

// Supplies the fixed wording that the entry point, the conference walk and the finish pass to the
// report functions, which choose between screen and log. The constants are inline, so several
// sources can include them and still share one definition. Line breaks are mostly added by the
// report functions; the usage text also carries some of its own.
inline constexpr const char *RELINER_TITLE_1 = "RELINER v1.1 for TriBBS 10.0 - Message Line Fixer";
inline constexpr const char *RELINER_TITLE_2 =
    "Rewraps lines over 72 characters; the old files are kept as backups";

inline constexpr const char *RELINER_USAGE[3] = {
    "\r\nUsage:   RELINER config_file msg_conf_number\r\n",
    "     config_file          Configuration file name.",
    "     msg_conf_number      Conference number you want RELINER to fix.",
};

inline constexpr const char *MSG_OPEN_ERROR = "Error opening data files.";
inline constexpr const char *MSG_READ_ERROR = "Error reading from data files.";
inline constexpr const char *MSG_WRITE_ERROR = "Error writing to data files.";
inline constexpr const char *MSG_BACKUP_ERROR = "Error creating backup files!";
inline constexpr const char *MSG_RENAME_ERROR = "Error renaming files!";
inline constexpr const char *MSG_NO_MAIN_DIRECTORY =
    "No \"NODE1MAINDIRECTORY\" in configuration file!";
inline constexpr const char *MSG_BAD_CONFERENCE = "Bad conference number!";
inline constexpr const char *MSG_OUT_OF_MEMORY = "Out of memory!";
// Shown by finish_recover once the lengths match the mark; reliner_run then returns without a
// walk.
inline constexpr const char *MSG_FINISH_RESUMED =
    "An earlier run stopped in its finish: completing it; nothing else is done.";
inline constexpr const char *MSG_FINISH_LEFT_MARKED =
    "The finish is marked as unended: the next run completes it.";
inline constexpr const char *MSG_FINISH_MISMATCH =
    "Unended finish does not match the conference files!";

inline constexpr const char *OUTCOME_CORRECTED = "Line Length Fixup Needed and Corrected";
inline constexpr const char *OUTCOME_NOT_NEEDED = "Line Length Fixup Not Needed";
// The figure is plain text here and in the next message, not derived from RELINER_TEXT_MAX, so a
// change to that limit must be carried over by hand.
inline constexpr const char *OUTCOME_TOO_LONG = "Text Over 65000 Bytes, Copied Unchanged";
inline constexpr const char *OUTCOME_WOULD_GROW = "Fixup Would Pass 65000 Bytes, Copied Unchanged";
