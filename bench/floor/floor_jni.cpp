// The floor bound to the bench-only class DiviziraFloor. Each floor comes twice: alone
// (write, read, links) and through the platform stand-ins (writeThroughStore,
// readThroughStore, linksThroughStandIn), which call the store or the statistics library
// as the library's method does, in the same order. The difference of the two is the
// stand-ins' share of the call, taken where the library takes it. The records that read
// and links build Java objects from are fetched once, untimed, by prepareRead and
// prepareLinks.
#include <jni.h>

#include <cstdlib>

#include "divizira_floor.h"
#include "trsmconf.h"
#include "zezoded.h"

namespace {

controller_config_t *prepared_tree = nullptr;
link_kstat_t *prepared_links = nullptr;
int prepared_nlinks = 0;

} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *, void *)
{
    floor_init();
    return JNI_VERSION_1_8;
}

// initialRsmController without the store: the records are built, then released.
JNIEXPORT void JNICALL Java_DiviziraFloor_write(JNIEnv *env, jclass, jobject configuration)
{
    trsm_free_config(floor_write(env, configuration));
}

// The same, with the store writing the records in between.
JNIEXPORT void JNICALL Java_DiviziraFloor_writeThroughStore(JNIEnv *env, jclass, jobject configuration)
{
    controller_config_t *root = floor_write(env, configuration);
    trsm_initial_config(root);
    trsm_free_config(root);
}

// Fetches the stored configuration of the controller for read; false if none.
JNIEXPORT jboolean JNICALL Java_DiviziraFloor_prepareRead(JNIEnv *, jclass, jint controller)
{
    if (prepared_tree != nullptr) {
        trsm_free_config(prepared_tree);
        prepared_tree = nullptr;
    }
    return trsm_get_config(controller, &prepared_tree) == 0 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jobject JNICALL Java_DiviziraFloor_read(JNIEnv *env, jclass)
{
    return floor_read(env, prepared_tree);
}

// getConfigData's sequence: the store's records, the Java tree built from them, their release.
JNIEXPORT jobject JNICALL Java_DiviziraFloor_readThroughStore(JNIEnv *env, jclass, jint controller)
{
    controller_config_t *root = nullptr;
    if (trsm_get_config(controller, &root) != 0) {
        return nullptr;
    }
    jobject configuration = floor_read(env, root);
    trsm_free_config(root);
    return configuration;
}

// Fetches the fabric's links for links(); their number.
JNIEXPORT jint JNICALL Java_DiviziraFloor_prepareLinks(JNIEnv *, jclass)
{
    std::free(prepared_links);
    prepared_links = nullptr;
    prepared_nlinks = get_all_route_links(&prepared_links);
    return prepared_nlinks;
}

JNIEXPORT jobjectArray JNICALL Java_DiviziraFloor_links(JNIEnv *env, jclass)
{
    return floor_links(env, prepared_links, prepared_nlinks);
}

// getLinks()' sequence: the statistics library's links, the lines and objects, their release.
JNIEXPORT jobjectArray JNICALL Java_DiviziraFloor_linksThroughStandIn(JNIEnv *env, jclass)
{
    link_kstat_t *links = nullptr;
    int count = get_all_route_links(&links);
    if (count <= 0) {
        return nullptr;
    }
    jobjectArray array = floor_links(env, links, count);
    std::free(links);
    return array;
}

} // extern "C"
