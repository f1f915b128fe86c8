// Java strings of the texts in records that the platform libraries hand out.
#ifndef DIVIZIRA_RECORD_TEXTS_H
#define DIVIZIRA_RECORD_TEXTS_H

#include <jni.h>

// A String of a NUL-terminated text from a record: modified UTF-8 as NewStringUTF reads
// it, and plain UTF-8, whose 4-byte sequences become their surrogate pairs. A text with a
// byte that is neither form goes to NewStringUTF as it stands, which gives what the
// library always gave for it. Null with the VM's error pending when no String is made.
jstring new_record_string(JNIEnv *env, const char *text);

#endif
