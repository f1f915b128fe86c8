package com.kel.tolvane.fabric_management.pmgrs.common;

/** The routing part of a controller's configuration: its TCIs, stripe groups and routing policies. */
public class RoutingData {
    public boolean other_routes_allowed;
    public TCIData[] tcis;
    public StripeGroup[] stripe_groups;
    public RoutingPolicy[] policy;

    public RoutingData(boolean other_routes_allowed, TCIData[] tcis, StripeGroup[] stripe_groups,
            RoutingPolicy[] policy) {
        this.other_routes_allowed = other_routes_allowed;
        this.tcis = tcis;
        this.stripe_groups = stripe_groups;
        this.policy = policy;
    }
}
