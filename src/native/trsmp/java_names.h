// JNI names of the Java classes the library reads and builds, and the signatures it uses.
// Every class name and descriptor is written here once; the code uses them by name.
#ifndef DIVIZIRA_JAVA_NAMES_H
#define DIVIZIRA_JAVA_NAMES_H

// Builds JNI class names and signatures by joining adjacent string literals at compile time: a
// package prefix and a simple name make a CLASS_ name, SIG_ macros wrap that into a descriptor,
// and CTOR_ constants string descriptors together. The pieces are macros because only literals can
// be joined this way; a constexpr pointer could not. Each CTOR_ text must match the Java
// constructor exactly, or GetMethodID does not find it.
#define DIVIZIRA_PKG_COMMON "com/kel/tolvane/fabric_management/pmgrs/common/"
#define DIVIZIRA_PKG_PAIRS "com/kel/tolvane/fabric_management/common/"

// Configuration classes.
#define CLASS_RSM_CONFIGURATION DIVIZIRA_PKG_COMMON "RsmConfiguration"
#define CLASS_RSM_CONTROLLER DIVIZIRA_PKG_COMMON "RsmController"
#define CLASS_ROUTING_DATA DIVIZIRA_PKG_COMMON "RoutingData"
#define CLASS_TCI_DATA DIVIZIRA_PKG_COMMON "TCIData"
#define CLASS_LINK_DATA DIVIZIRA_PKG_COMMON "LinkData"
#define CLASS_STRIPE_GROUP DIVIZIRA_PKG_COMMON "StripeGroup"
#define CLASS_ROUTING_POLICY DIVIZIRA_PKG_COMMON "RoutingPolicy"
#define CLASS_ROUTE DIVIZIRA_PKG_COMMON "Route"
#define CLASS_NET_MEMBER DIVIZIRA_PKG_COMMON "NetMember"
#define CLASS_VALUE_PAIR_INT_INT DIVIZIRA_PKG_PAIRS "ValuePairIntInt"

// Status classes.
#define CLASS_LINK_DATA_KSTAT DIVIZIRA_PKG_COMMON "LinkData_kstat"
#define CLASS_RSM_TCI_DATA_KSTAT DIVIZIRA_PKG_COMMON "RsmTCIData_kstat"
#define CLASS_ROUTE_DATA_KSTAT_TCI_LINK DIVIZIRA_PKG_COMMON "RouteData_kstat_TCILink"
#define CLASS_ROUTE_DATA_KSTAT_TCI DIVIZIRA_PKG_COMMON "RouteData_kstat_TCI"
#define CLASS_ROUTE_DATA_KSTAT DIVIZIRA_PKG_COMMON "RouteData_kstat"

// Class of every exception the library raises itself.
#define CLASS_EXCEPTION "java/lang/Exception"
// set_object_field builds its signature from this name, and JNI matches descriptors exactly, so it
// finds only fields declared as Object itself, not as a subclass.
#define CLASS_OBJECT "java/lang/Object"
#define CLASS_STRING "java/lang/String"

// Field type signatures: "L<class>;" and "[L<class>;", and the primitive ones read.
#define SIG_OBJECT(cls) "L" cls ";"
// For example, SIG_ARRAY(CLASS_STRING) gives "[Ljava/lang/String;".
#define SIG_ARRAY(cls) "[L" cls ";"
#define SIG_STRING SIG_OBJECT(CLASS_STRING)
#define SIG_BOOLEAN "Z"
#define SIG_SHORT "S"
#define SIG_INT "I"
// JNI writes long as J, because L opens a class descriptor.
#define SIG_LONG "J"
#define SIG_BOOLEAN_ARRAY "[Z"
#define SIG_SHORT_ARRAY "[S"
#define SIG_INT_ARRAY "[I"

// JNI looks constructors up under this special name, with V as the return type.
constexpr const char *CONSTRUCTOR = "<init>";

// Constructor descriptors.
constexpr const char *CTOR_VALUE_PAIR_INT_INT = "(II)V";
constexpr const char *CTOR_LINK_DATA = "(ZIII)V";
constexpr const char *CTOR_TCI_DATA = "(IIIZI" SIG_ARRAY(CLASS_VALUE_PAIR_INT_INT) SIG_ARRAY(CLASS_VALUE_PAIR_INT_INT)
    SIG_INT_ARRAY SIG_ARRAY(CLASS_LINK_DATA) ")V";
constexpr const char *CTOR_STRIPE_GROUP = "(II" SIG_INT_ARRAY ")V";
constexpr const char *CTOR_ROUTE = "(III" SIG_INT_ARRAY "III)V";
constexpr const char *CTOR_ROUTING_POLICY = "(IZZZ" SIG_ARRAY(CLASS_ROUTE) ")V";
constexpr const char *CTOR_ROUTING_DATA =
    "(Z" SIG_ARRAY(CLASS_TCI_DATA) SIG_ARRAY(CLASS_STRIPE_GROUP) SIG_ARRAY(CLASS_ROUTING_POLICY) ")V";
// Arguments for each J must be passed as jlong: through an ellipsis nothing widens an int to the
// 64 bits that are read.
constexpr const char *CTOR_NET_MEMBER = "(IJ" SIG_STRING SIG_INT_ARRAY SIG_INT_ARRAY "IJJ)V";
constexpr const char *CTOR_RSM_CONTROLLER =
    "(IIJ" SIG_STRING "JI" SIG_OBJECT(CLASS_ROUTING_DATA) SIG_ARRAY(CLASS_NET_MEMBER) ")V";
constexpr const char *CTOR_RSM_CONFIGURATION = "(" SIG_OBJECT(CLASS_RSM_CONTROLLER) ")V";

constexpr const char *CTOR_LINK_DATA_KSTAT = "(IIIIIIII)V";
constexpr const char *CTOR_RSM_TCI_DATA_KSTAT = "(II)V";
constexpr const char *CTOR_ROUTE_DATA_KSTAT_TCI_LINK = "(III)V";
// Expands to three ints followed by an array of RouteData_kstat_TCILink, the order in which
// create_route_kstat_TCIs passes them.
constexpr const char *CTOR_ROUTE_DATA_KSTAT_TCI = "(III" SIG_ARRAY(CLASS_ROUTE_DATA_KSTAT_TCI_LINK) ")V";
constexpr const char *CTOR_ROUTE_DATA_KSTAT = "(IIIII" SIG_ARRAY(CLASS_ROUTE_DATA_KSTAT_TCI) ")V";

#endif
