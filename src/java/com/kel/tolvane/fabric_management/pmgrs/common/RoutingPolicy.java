package com.kel.tolvane.fabric_management.pmgrs.common;

/** A routing policy of a configuration, toward one cnode, with its preferred routes. */
public class RoutingPolicy {
    public int cnodeid;
    public boolean tcis_balanced;
    public boolean striping_important;
    public boolean forwarding_allowed;
    public Route[] preferred_routes;

    public RoutingPolicy(int cnodeid, boolean tcis_balanced, boolean striping_important, boolean forwarding_allowed,
            Route[] preferred_routes) {
        this.cnodeid = cnodeid;
        this.tcis_balanced = tcis_balanced;
        this.striping_important = striping_important;
        this.forwarding_allowed = forwarding_allowed;
        this.preferred_routes = preferred_routes;
    }
}
