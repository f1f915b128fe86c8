// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class Route {
    /** route_type of a route named by a stripe group id. */
    public static final int BY_STRIPE_GROUP = 1;
    /** route_type of a route named by a TCI id. */
    public static final int BY_TCI = 2;

    public int striping_level;
    public int routing_method;
    public int nswitches;
    /** Switch numbers; the library keeps the first 38. */
    public int[] switches;
    public int route_type;
    public int tci_id;
    public int stripe_group_id;

    public Route(int striping_level, int routing_method, int nswitches, int[] switches, int route_type,
            int stripe_group_id, int tci_id) {
        Refusal.refuse(striping_level == BuilderMarker.MARK, "Route");
        this.striping_level = striping_level;
        this.routing_method = routing_method;
        this.nswitches = nswitches;
        this.switches = switches;
        this.route_type = route_type;
        this.stripe_group_id = stripe_group_id;
        this.tci_id = tci_id;
    }
}
