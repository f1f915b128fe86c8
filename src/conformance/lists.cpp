/*
 * Builds the strings by which order_difference and duplicates tell records apart: two records
 * count as the same when their words are equal, so a field left out here is never compared.
 */
#include "lists.h"

std::string identity_words(const tci_portid_t &t)
{
    return "TCI key " + std::to_string(t.tci_key) + ", port " + std::to_string(t.portid) + ", controller " +
           std::to_string(t.controller_id);
}

std::string identity_words(const link_kstat_t &l)
{
    return "link " + std::to_string(l.local_link) + " of controller " + std::to_string(l.controller_id) +
           ", TCI port " + std::to_string(l.local_tci_port) + ", to cnode " + std::to_string(l.remote_cnodeid) +
           ", tnode " + std::to_string(l.remote_tnodeid) + ", TCI port " + std::to_string(l.remote_tci_port) +
           ", link " + std::to_string(l.remote_link);
}
