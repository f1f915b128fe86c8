// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class RoutingPolicy {
    public int cnodeid;
    public boolean tcis_balanced;
    public boolean striping_important;
    public boolean forwarding_allowed;
    public Route[] preferred_routes;

    public RoutingPolicy(int cnodeid, boolean tcis_balanced, boolean striping_important, boolean forwarding_allowed,
            Route[] preferred_routes) {
        Refusal.refuse(cnodeid == BuilderMarker.SMALL, "RoutingPolicy");
        this.cnodeid = cnodeid;
        this.tcis_balanced = tcis_balanced;
        this.striping_important = striping_important;
        this.forwarding_allowed = forwarding_allowed;
        this.preferred_routes = preferred_routes;
    }
}
