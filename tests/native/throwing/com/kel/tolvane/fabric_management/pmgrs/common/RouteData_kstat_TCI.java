package com.kel.tolvane.fabric_management.pmgrs.common;

/** Test replacement: throws when tci_info_a is -77. */
public class RouteData_kstat_TCI {
    public static int constructed;
    public int tci_info_a;
    public int tci_info_b;
    public int nlinks;
    public RouteData_kstat_TCILink[] links;

    public RouteData_kstat_TCI(int tci_info_a, int tci_info_b, int nlinks, RouteData_kstat_TCILink[] links) {
        constructed++;
        if (tci_info_a == -77) {
            throw new IllegalStateException("marked RouteData_kstat_TCI");
        }
        this.tci_info_a = tci_info_a;
        this.tci_info_b = tci_info_b;
        this.nlinks = nlinks;
        this.links = links;
    }
}
