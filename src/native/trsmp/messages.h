// Texts that several parts of the library log or raise.
#ifndef DIVIZIRA_MESSAGES_H
#define DIVIZIRA_MESSAGES_H

constexpr const char *MSG_OUT_OF_MEMORY = "divizira: out of memory\n";
constexpr const char *MSG_FREE_CONFIG_FAILED = "divizira: trsm_free_config failed\n";

// A tree or array from a platform library that cannot be read as it stands: what holds
// it, the fault, and the count or index concerned. Nothing of it is read further.
constexpr const char *MSG_MALFORMED = "divizira: malformed platform data, %s: %s %d\n";
constexpr const char *FAULT_NO_ARRAY = "NULL array for count";
constexpr const char *FAULT_NULL_ENTRY = "NULL entry at index";
constexpr const char *FAULT_NO_TREE = "NULL tree for result";
constexpr const char *FAULT_SHORT_BLOCK = "heap block too small for count";

// Size of each module's message buffer (divizira and jni_utils).
constexpr int MSG_STRING_SIZE = 256;

#endif
