package com.kel.tolvane.fabric_management.pmgrs.common;

/** One TCI of a route in the live status, with its links. */
public class RouteData_kstat_TCI {
    public int tci_info_a;
    public int tci_info_b;
    public int nlinks;
    public RouteData_kstat_TCILink[] links;

    public RouteData_kstat_TCI(int tci_info_a, int tci_info_b, int nlinks, RouteData_kstat_TCILink[] links) {
        this.tci_info_a = tci_info_a;
        this.tci_info_b = tci_info_b;
        this.nlinks = nlinks;
        this.links = links;
    }
}
