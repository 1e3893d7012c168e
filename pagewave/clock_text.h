// The time and date texts of the chat screen and the logs.
#pragma once

// " 2:05pm", "12:30am", "11:59am" into `out` (15 bytes at least); 1 when the
// minute differs from the one remembered, which is then the current one.
int make_time_text(char *out);

// "07/04/1996" into `out` (11 bytes at least).
void make_date_text(char *out);
