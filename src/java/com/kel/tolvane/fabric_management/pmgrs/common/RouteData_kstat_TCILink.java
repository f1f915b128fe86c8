package com.kel.tolvane.fabric_management.pmgrs.common;

/** One link of a TCI of a route in the live status. */
public class RouteData_kstat_TCILink {
    public int link_info_a;
    public int link_info_b;
    public int link_info_c;

    public RouteData_kstat_TCILink(int link_info_a, int link_info_b, int link_info_c) {
        this.link_info_a = link_info_a;
        this.link_info_b = link_info_b;
        this.link_info_c = link_info_c;
    }
}
