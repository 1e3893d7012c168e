// The alert: up to twenty cycles of a spinner on the caller's screen and a
// chime on the console's speaker, ended by a local key.
#pragma once

// 1 when a local key ended the alert (the key is then still waiting).
int alert_sysop();
