// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class LinkData {
    public boolean present;
    public int remote_gnid;
    public int remote_port;
    public int remote_link_num;

    public LinkData(boolean present, int remote_gnid, int remote_port, int remote_link_num) {
        Refusal.refuse(remote_port == BuilderMarker.MARK, "LinkData");
        this.present = present;
        this.remote_gnid = remote_gnid;
        this.remote_port = remote_port;
        this.remote_link_num = remote_link_num;
    }
}
