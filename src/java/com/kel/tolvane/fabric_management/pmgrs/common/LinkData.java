package com.kel.tolvane.fabric_management.pmgrs.common;

/** One of the three links of a TCI in a configuration: whether it is present and where it leads. */
public class LinkData {
    public boolean present;
    public int remote_gnid;
    public int remote_port;
    public int remote_link_num;

    public LinkData(boolean present, int remote_gnid, int remote_port, int remote_link_num) {
        this.present = present;
        this.remote_gnid = remote_gnid;
        this.remote_port = remote_port;
        this.remote_link_num = remote_link_num;
    }
}
