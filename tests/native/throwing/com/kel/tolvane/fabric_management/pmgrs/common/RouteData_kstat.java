// Test-only replacement: its constructor counts its calls and throws for the marker value
// (StatusMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class RouteData_kstat {
    public static int constructed;
    public int route_state;
    public int route_info_a;
    public int ntcis;
    public int route_info_b;
    public int route_info_c;
    public RouteData_kstat_TCI[] tcis;

    public RouteData_kstat(int route_state, int route_info_a, int ntcis, int route_info_b, int route_info_c,
            RouteData_kstat_TCI[] tcis) {
        constructed++;
        Refusal.refuse(route_info_a == StatusMarker.MARK, "RouteData_kstat");
        this.route_state = route_state;
        this.route_info_a = route_info_a;
        this.ntcis = ntcis;
        this.route_info_b = route_info_b;
        this.route_info_c = route_info_c;
        this.tcis = tcis;
    }
}
