// Test-only replacement: its constructor counts its calls and throws for the marker value
// (StatusMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class RouteData_kstat_TCI {
    public static int constructed;
    public int tci_info_a;
    public int tci_info_b;
    public int nlinks;
    public RouteData_kstat_TCILink[] links;

    public RouteData_kstat_TCI(int tci_info_a, int tci_info_b, int nlinks, RouteData_kstat_TCILink[] links) {
        constructed++;
        Refusal.refuse(tci_info_a == StatusMarker.MARK, "RouteData_kstat_TCI");
        this.tci_info_a = tci_info_a;
        this.tci_info_b = tci_info_b;
        this.nlinks = nlinks;
        this.links = links;
    }
}
