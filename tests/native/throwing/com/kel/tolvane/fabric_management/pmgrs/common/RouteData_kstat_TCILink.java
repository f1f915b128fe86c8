// Test-only replacement: its constructor counts its calls and throws for the marker value
// (StatusMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class RouteData_kstat_TCILink {
    public static int constructed;
    public int link_info_a;
    public int link_info_b;
    public int link_info_c;

    public RouteData_kstat_TCILink(int link_info_a, int link_info_b, int link_info_c) {
        constructed++;
        Refusal.refuse(link_info_a == StatusMarker.MARK, "RouteData_kstat_TCILink");
        this.link_info_a = link_info_a;
        this.link_info_b = link_info_b;
        this.link_info_c = link_info_c;
    }
}
