// The user statistics kept after a message is posted: the sender's posted
// count and the addressee's count of addressed messages per conference.
//
// Each counter is changed under its record's held lock, from the read to the
// write, so two programs updating one user at once lose no update.
#pragma once

#include <cstdint>

// Adds 1 to the sender's posted count (USERS.DAT) and to the addressee's
// count of messages addressed to them in the conference (USERS.SPM). A name
// in neither index is skipped.
void user_count_message(const char *sender, const char *addressee, int conference);

// Adds the amount to the user's count of addressed messages in the
// conference; a sum below 0 gives 0, one above 32767 gives 32767.
void user_adjust_addressed(const char *name, int conference, int16_t amount);

// The same for every user of USERS.DAT.
void users_adjust_addressed(int conference, int16_t amount);

// Number of the USERS.SPM record of a user and conference:
// conference_count x (user - 1) + conference.
uint32_t users_spm_record_number(uint32_t user, int conference);
