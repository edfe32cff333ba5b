namespace quillfern {}
