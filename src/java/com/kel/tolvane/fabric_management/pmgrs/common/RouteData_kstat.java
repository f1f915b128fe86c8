package com.kel.tolvane.fabric_management.pmgrs.common;

/** The route toward one host through one controller. */
public class RouteData_kstat {
    public int route_state;
    public int route_info_a;
    public int ntcis;
    public int route_info_b;
    public int route_info_c;
    public RouteData_kstat_TCI[] tcis;

    public RouteData_kstat(int route_state, int route_info_a, int ntcis, int route_info_b, int route_info_c,
            RouteData_kstat_TCI[] tcis) {
        this.route_state = route_state;
        this.route_info_a = route_info_a;
        this.ntcis = ntcis;
        this.route_info_b = route_info_b;
        this.route_info_c = route_info_c;
        this.tcis = tcis;
    }
}
