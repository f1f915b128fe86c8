// Texts that several parts of the library log or raise.
#ifndef DIVIZIRA_MESSAGES_H
#define DIVIZIRA_MESSAGES_H

constexpr const char *MSG_OUT_OF_MEMORY = "divizira: out of memory\n";
constexpr const char *MSG_FREE_CONFIG_FAILED = "divizira: trsm_free_config failed\n";

// Size of each module's message buffer (divizira and jni_utils).
constexpr int MSG_STRING_SIZE = 256;

#endif
