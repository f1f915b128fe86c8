// Texts of the trace lines that the library logs many times a call: ten member trace lines
// and three lines of the 64-bit reader a member while a configuration is read, ten lines a
// link in getLinks(). Kept here so that the bench's floor logs lines of the same lengths.
#ifndef DIVIZIRA_TRACE_TEXTS_H
#define DIVIZIRA_TRACE_TEXTS_H

#include <cinttypes>

// The reader's member trace, in the order of the steps.
constexpr char TRACE_MEMBER_ARRAY[] = "get NetMember Object Array \n";
constexpr char TRACE_MEMBER_ARRAY_COUNT[] = "get NetMember Object Array %d \n";
constexpr char TRACE_FINISH_EXCEPTION_CHECK[] = "finish ExceptionCheck \n";
constexpr char TRACE_GET_CNODEID[] = "get cnodeid \n";
constexpr char TRACE_GET_HOSTNAME[] = "get hostname \n";
constexpr char TRACE_GET_EXPORTED[] = "get export_ncslices slice \n";
constexpr char TRACE_DO_EXCEPTION_CHECK[] = "do ExceptionCheck %d \n";
constexpr char TRACE_GET_IMPORTED[] = "get import_ncslices slice \n";
constexpr char TRACE_GET_COMM_NCSLICE[] = "get comm_ncslice \n";
constexpr char TRACE_GET_COMM_OFFSET[] = "get comm_offset\n";
constexpr char TRACE_GET_LOCAL_OFFSET[] = "get local_offset\n";
constexpr char TRACE_GOT_LOCAL_OFFSET[] = "got local_offset\n";
constexpr char TRACE_MEMBERS_DONE[] = " got_member info ok \n";

// The line of each TCI read, on standard output. The element reference is printed as a
// pointer-sized integer (a %d of a 64-bit reference would be undefined).
constexpr char TRACE_TCI[] = "$$$$$$$$$$ tci_object %" PRIdPTR " i = %d \n";

// The 64-bit reader's line for every value it reads.
constexpr char TRACE_UINT64[] = "divizira: get_uint64_t value = %lld\n";

// debug_link: the first line, one line for each of the record's eight fields in the order
// of the record, the last line.
constexpr char TRACE_LINK_BEGIN[] = "DEBUG: link\n";
constexpr const char *TRACE_LINK_FIELDS[] = {
    "Link:\tcont = %d\n",       "\tlocal tci port = %d\n", "\tlocal link     = %d\n", "\tremot cnode ID = %d\n",
    "\tremot tnode ID = %d\n", "\tremot tci port = %d\n", "\tremot link     = %d\n", "\tstatus         = %d\n",
};
constexpr char TRACE_LINK_END[] = "DEBUG: link ... done\n";

#endif
