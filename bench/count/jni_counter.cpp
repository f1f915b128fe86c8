#include "jni_counter.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "jni_functions.h"

namespace {

// A shim finds its counter at the address of the env it is given.
static_assert(std::is_standard_layout<JniCounter>::value, "the env is found from the counter's address");
static_assert(offsetof(JniCounter, env_) == 0, "the env is the counter's first member");

JniCounter *counter_of(JNIEnv *env)
{
    return reinterpret_cast<JniCounter *>(env);
}

template <size_t Slot, typename F>
F real_function(JniCounter *c)
{
    F f;
    std::memcpy(&f, reinterpret_cast<const char *>(c->real_->functions) + Slot * sizeof(void *), sizeof f);
    return f;
}

// One shim per table entry, its type that of the entry.
template <size_t Slot, typename F>
struct Shim;

template <size_t Slot, typename R, typename... A>
struct Shim<Slot, R(JNICALL *)(JNIEnv *, A...)> {
    static R JNICALL call(JNIEnv *env, A... a)
    {
        JniCounter *c = counter_of(env);
        c->calls_[Slot]++;
        return real_function<Slot, R(JNICALL *)(JNIEnv *, A...)>(c)(c->real_, a...);
    }
};

// The variadic entries ((env, object or class, method ID, ...) and the non-virtual
// (env, object, class, method ID, ...)) hand their arguments to the va_list form, the next
// entry, which counts as a call of the variadic one.
template <size_t Slot, typename R, typename P>
struct Shim<Slot, R(JNICALL *)(JNIEnv *, P, jmethodID, ...)> {
    static R JNICALL call(JNIEnv *env, P p, jmethodID m, ...)
    {
        JniCounter *c = counter_of(env);
        c->calls_[Slot]++;
        auto f = real_function<Slot + 1, R(JNICALL *)(JNIEnv *, P, jmethodID, va_list)>(c);
        va_list ap;
        va_start(ap, m);
        if constexpr (std::is_void<R>::value) {
            f(c->real_, p, m, ap);
            va_end(ap);
        } else {
            R r = f(c->real_, p, m, ap);
            va_end(ap);
            return r;
        }
    }
};

template <size_t Slot, typename R, typename P, typename Q>
struct Shim<Slot, R(JNICALL *)(JNIEnv *, P, Q, jmethodID, ...)> {
    static R JNICALL call(JNIEnv *env, P p, Q q, jmethodID m, ...)
    {
        JniCounter *c = counter_of(env);
        c->calls_[Slot]++;
        auto f = real_function<Slot + 1, R(JNICALL *)(JNIEnv *, P, Q, jmethodID, va_list)>(c);
        va_list ap;
        va_start(ap, m);
        if constexpr (std::is_void<R>::value) {
            f(c->real_, p, q, m, ap);
            va_end(ap);
        } else {
            R r = f(c->real_, p, q, m, ap);
            va_end(ap);
            return r;
        }
    }
};

#define DIVIZIRA_SLOT(name) (offsetof(JNINativeInterface_, name) / sizeof(void *))

struct Name {
    size_t slot;
    const char *name;
};

#define DIVIZIRA_NAME(name) {DIVIZIRA_SLOT(name), #name},
const Name NAMES[] = {DIVIZIRA_JNI_FUNCTIONS(DIVIZIRA_NAME, DIVIZIRA_NAME)};

} // namespace

JniCounter::JniCounter(JNIEnv *real) : real_(real)
{
    // Entries this list does not know (of a newer JNI) stay the real ones; they are never
    // called by the code under count, which would hand them this env.
    std::memcpy(&table_, real->functions, sizeof table_);
#define DIVIZIRA_SHIM(name) table_.name = &Shim<DIVIZIRA_SLOT(name), decltype(JNINativeInterface_::name)>::call;
    DIVIZIRA_JNI_FUNCTIONS(DIVIZIRA_SHIM, DIVIZIRA_SHIM)
#undef DIVIZIRA_SHIM
    env_.functions = &table_;
    reset();
}

void JniCounter::reset()
{
    std::memset(calls_, 0, sizeof calls_);
}

std::map<std::string, long> JniCounter::counts() const
{
    std::map<std::string, long> result;
    for (const Name &n : NAMES) {
        if (calls_[n.slot] != 0) {
            result[n.name] = calls_[n.slot];
        }
    }
    return result;
}
