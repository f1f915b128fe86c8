// Fixture of check_named_texts.sh, never compiled: each line marked "inline" holds a
// literal in a text or format position, which the check must report; nothing else may be.
constexpr char MSG_NAMED[] = "divizira: named %s\n";

void log_message(const char *text);
__attribute__((format(printf, 2, 3))) void fail(JNIEnv *env, const char *format, ...);

void every_verb_with_a_named_text(JNIEnv *env, MessageBuffer &buffer, char *out, va_list ap)
{
    log_message(MSG_NAMED);
    log_text(MSG_NAMED);
    compose(MSG_NAMED, "a name");
    log_buffer(MSG_NAMED);
    fail(env, MSG_NAMED, "a name");
    fail_text(env, MSG_NAMED);
    fail_composed(env, nullptr);
    fail_with_suffix(env, MSG_NAMED, 3);
    log_into(buffer, MSG_NAMED, "get_tci_links");
    compose_into(buffer, MSG_NAMED, ap);
    compose_int_at(out, 256, MSG_NAMED, 10, 5);
    throw_exception(env, CLASS_EXCEPTION, buffer);
    // log_message("a literal in a comment is not code");
    /* fail(env, "nor in a block comment"); */
    log_into(buffer, "%s", MSG_NAMED);
    log_into(buffer, MSG_NAMED, f("a name handed to %s, with a call", 2));
}

void literals(JNIEnv *env, MessageBuffer &buffer, char *out, bool which)
{
    log_message("DEBUG: a line\n");  // inline
    log_into(buffer,
             "divizira: over two lines %s\n",  // inline
             "name");
    fail(env, which ? MSG_NAMED : "divizira: the other branch\n", 1);  // inline
    log_text(pick("divizira: through a call\n"));  // inline
    compose("%s and more", "x");  // inline
    fail_text(env, "" "divizira: joined");  // inline
    compose_int(out, 256, "count = %d\n", 4);  // inline
    throw_exception(env, CLASS_EXCEPTION, "raised as it stands");  // inline
}
