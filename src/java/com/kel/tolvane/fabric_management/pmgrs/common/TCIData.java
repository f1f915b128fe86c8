package com.kel.tolvane.fabric_management.pmgrs.common;

import com.kel.tolvane.fabric_management.common.ValuePairIntInt;

/** One TCI of a configuration: its port, node maps and links. */
public class TCIData {
    /** Number of tnodes and gnids a TCI maps. */
    public static final int NTNODES = 16;

    public int port;
    public int local_tnode;
    public int local_gnid;
    public boolean route_map_striping;
    public int topology_type;
    public int[] tnode_to_cnode = new int[NTNODES];
    public int[] gnid_to_tnode = new int[NTNODES];
    public boolean[] tnode_reachable = new boolean[NTNODES];
    public LinkData[] links;

    /**
     * Builds a TCI from the reachable tnodes: {@code reachable} pairs (tnode, cnode),
     * {@code gnidPairs} pairs (gnid, tnode) and {@code reachableList} the reachable tnode
     * numbers. They fill the three 16-entry tables; entries not named stay 0 / false.
     */
    public TCIData(int port, int local_tnode, int local_gnid, boolean route_map_striping, int topology_type,
            ValuePairIntInt[] reachable, ValuePairIntInt[] gnidPairs, int[] reachableList, LinkData[] links) {
        this.port = port;
        this.local_tnode = local_tnode;
        this.local_gnid = local_gnid;
        this.route_map_striping = route_map_striping;
        this.topology_type = topology_type;
        if (reachable != null) {
            for (ValuePairIntInt p : reachable) {
                tnode_to_cnode[checkIndex(p.first)] = p.second;
            }
        }
        if (gnidPairs != null) {
            for (ValuePairIntInt p : gnidPairs) {
                gnid_to_tnode[checkIndex(p.first)] = p.second;
            }
        }
        if (reachableList != null) {
            for (int tnode : reachableList) {
                tnode_reachable[checkIndex(tnode)] = true;
            }
        }
        this.links = links;
    }

    private static int checkIndex(int index) {
        if (index < 0 || index >= NTNODES) {
            throw new IllegalArgumentException("tnode index out of range: " + index);
        }
        return index;
    }
}
