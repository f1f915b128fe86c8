// User validation: the parts that validateUser is made of.
#ifndef DIVIZIRA_DIVIZIRA_USERS_H
#define DIVIZIRA_DIVIZIRA_USERS_H

// Size of each of validateUser's buffers (user name, password).
constexpr int USER_BUFFER_SIZE = 2048;

// The crypt setting that validateUser hashes the password with when there is no usable
// stored hash (no such user, a failed lookup, a locked or empty entry), so that such a call
// costs what a real check costs: yescrypt at its default cost, as Debian hashes new
// passwords, with a salt made once by crypt_gensalt_rn.
constexpr const char *DUMMY_HASH_SETTING = "$y$j9T$Qs1/rCh7FZhm8jXi5.l8x.";

// Whether the computed hash equals the stored one, in a time set by their lengths alone,
// never by where they first differ.
bool same_hash(const char *computed, const char *stored);

#endif
