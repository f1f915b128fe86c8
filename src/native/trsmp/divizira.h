// Shared parts of the divizira module: its message buffer, the error convention by which
// native methods report failures to Java, and the string helpers.
#ifndef DIVIZIRA_DIVIZIRA_H
#define DIVIZIRA_DIVIZIRA_H

#include <jni.h>

#include "messages.h"
#include "msg_utils.h"

// The module message buffer. A message is composed here, logged, and at the boundary
// raised; it is never cleared, so the last message composed wins. One per thread: a
// native call runs on one thread, which keeps that rule within each call.
extern thread_local MessageBuffer msg_string;

// Composes into msg_string, cut to fit (255 characters and the NUL).
__attribute__((format(printf, 1, 2))) void compose(const char *format, ...);

// Writes msg_string's current text to the log, after the cause line (a fixed text written
// as it stands, through no buffer) when one is given.
void log_buffer(const char *cause = nullptr);

// Raises java.lang.Exception with msg_string's current text (a pending exception left by
// a failed JNI call inside the work is replaced, so Java receives this message).
void raise_buffer(JNIEnv *env);

// The failure vocabulary: each call is a failure path's whole report. A formatted line
// that is logged but not raised is log_into(msg_string, format, ...) (msg_utils.h).

// Composes the fixed text into msg_string and logs it.
void log_text(const char *text);
// Composes into msg_string, logs it and raises it.
__attribute__((format(printf, 2, 3))) void fail(JNIEnv *env, const char *format, ...);
// Composes the fixed text into msg_string, logs it and raises it.
void fail_text(JNIEnv *env, const char *text);
// For a method that composed its failure text first: logs the cause line (none when null)
// and msg_string's current text, and raises that text.
void fail_composed(JNIEnv *env, const char *cause);
// Appends the suffix, composed from its format, to msg_string's current text (cut to fit
// as compose cuts), logs it and raises it.
__attribute__((format(printf, 2, 3))) void fail_with_suffix(JNIEnv *env, const char *suffix_format, ...);

// Copies the Java text as modified UTF-8 into destination (max bytes). Refuses a text
// of max or more UTF-16 units or encoded bytes: logs and raises "name length too long",
// leaves destination untouched and returns nullptr. A null string copies as "".
char *jstring_to_string(JNIEnv *env, jstring text, char *destination, int max);

// Copies the Java text as plain UTF-8 into destination (max bytes), for the C library's
// own texts (a user name, a password): a supplementary character as its 4-byte sequence,
// where modified UTF-8 writes two 3-byte ones; an unpaired surrogate as modified UTF-8
// writes it. Limits and refusal are those of jstring_to_string, which count modified UTF-8
// bytes; the plain form is never longer. U+0000 is copied as a NUL byte, so a text that
// holds one is shorter to strlen than the byte count returned. Returns that count, or -1
// when the text was refused. A null string copies as "".
int jstring_to_utf8(JNIEnv *env, jstring text, char *destination, int max);

// Cuts text in place at its first '.'.
void trim_period(char *text);

#endif
