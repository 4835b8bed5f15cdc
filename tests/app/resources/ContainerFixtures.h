#pragma once

#include "core/api/DockerContainerSummary.h"

#include <string>
#include <vector>

namespace tidewell::test {

inline DockerContainerSummary fixtureContainer(const std::string& id, const std::string& name,
                                               bool running, const std::string& project = {},
                                               const std::string& service = {}) {
    DockerContainerSummary c;
    c.id = id;
    c.names = std::vector<std::string>{"/" + name};
    c.image = "localhost/busybox:latest";
    c.command = "sh -c 'trap \"exit 0\" TERM; while true; do sleep 1; done'";
    c.state = running ? "running" : "exited";
    c.status = running ? "Up 2 hours" : "Exited (0) 3 minutes ago";
    std::map<std::string, std::string> labels;
    if (!project.empty()) {
        labels[DockerContainerSummary::composeProjectLabel] = project;
    }
    if (!service.empty()) {
        labels[DockerContainerSummary::composeServiceLabel] = service;
    }
    c.labels = labels;
    c.networkSettings = DockerNetworkSettings{std::map<std::string, DockerNetworkEndpoint>{
        {project.empty() ? "podman" : project + "_default", {}}}};
    return c;
}

inline DockerPort fixturePort(std::optional<std::string> ip, std::int64_t privatePort,
                              std::optional<std::int64_t> publicPort, std::string type = "tcp") {
    return DockerPort{std::move(ip), privatePort, publicPort, std::move(type)};
}

// A reference as a private registry with a digest writes it.
inline const std::string longImageReference =
    "registry.example.internal:5000/customer-portal/frontend-web-server:2024.11.3-rc2@sha256:"
    "3f9c2a71b8e04d6c9a1e5f7b2c8d0e4f6a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d";

// A command of 200 characters without a single space, as generated entrypoints write them.
inline const std::string unbrokenCommand = [] {
    std::string command = "/usr/local/bin/docker-entrypoint.sh--config=/etc/customer-portal/"
                          "frontend.yaml--log-format=json--listen=0.0.0.0:80--tls-cert=/run/"
                          "secrets/portal.example.internal.pem--upstream=http://api:8000";
    while (command.size() < 200) {
        command += "-x";
    }
    return command.substr(0, 200);
}();

// What a busy developer's machine holds: two Compose projects with long names, many ports, a
// health check, and loose containers.
inline std::vector<DockerContainerSummary> realisticContainers() {
    auto web =
        fixtureContainer("3f9c2a71b8e04d6c9a1e5f7b2c8d0e4f6a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d",
                         "customer-portal-frontend-web-1", true, "customer-portal-frontend", "web");
    web.status = "Up 2 hours (healthy)";
    web.image = longImageReference;
    web.command = unbrokenCommand;
    web.ports = std::vector<DockerPort>{
        fixturePort("0.0.0.0", 80, 8080), fixturePort("::", 80, 8080),
        fixturePort("0.0.0.0", 443, 8443), fixturePort("127.0.0.1", 9229, 9229),
        fixturePort(std::nullopt, 3000, std::nullopt)};
    auto api = fixturePort("0.0.0.0", 8000, 18000);
    auto apiContainer = fixtureContainer("9b1e4d2c7a30", "customer-portal-frontend-api-1", true,
                                         "customer-portal-frontend", "api");
    apiContainer.status = "Up 2 hours (unhealthy)";
    apiContainer.ports = std::vector<DockerPort>{api};
    auto worker = fixtureContainer("5e7f9a1b3c2d", "customer-portal-frontend-worker-1", false,
                                   "customer-portal-frontend", "worker");
    auto db = fixtureContainer("1a2b3c4d5e6f", "analytics-pipeline-postgres-1", true,
                               "analytics-pipeline", "postgres");
    db.image = "localhost/postgres:16-alpine";
    db.ports = std::vector<DockerPort>{fixturePort("127.0.0.1", 5432, 55432)};
    auto redis = fixtureContainer("7c8d9e0f1a2b", "analytics-pipeline-redis-1", true,
                                  "analytics-pipeline", "redis");
    redis.ports = std::vector<DockerPort>{fixturePort(std::nullopt, 6379, std::nullopt)};
    auto scratch = fixtureContainer("0d1e2f3a4b5c", "scratchpad", false);
    auto loose = fixtureContainer("6f5e4d3c2b1a",
                                  "a-container-with-a-very-long-name-indeed-that-goes-on", true);
    loose.ports = std::vector<DockerPort>{fixturePort("0.0.0.0", 5000, 5000)};
    return {web, apiContainer, worker, db, redis, scratch, loose};
}

// Thirty containers in four Compose stacks, as a developer's machine holds them after a week:
// long project and service names, long references, published ports, a third stopped.
inline std::vector<DockerContainerSummary> thirtyContainersInFourStacks() {
    const char* projects[] = {"customer-portal-frontend", "analytics-pipeline", "billing-service",
                              "internal-tools-and-dashboards"};
    const char* services[] = {"web",
                              "api",
                              "worker",
                              "scheduler",
                              "postgres",
                              "redis",
                              "nginx-reverse-proxy",
                              "metrics-exporter"};
    std::vector<DockerContainerSummary> result;
    for (int i = 0; i < 30; ++i) {
        const std::string project = projects[i % 4];
        const std::string service = services[(i / 4) % 8];
        auto c = fixtureContainer(std::string(12, "0123456789abcdef"[i % 16]) + std::to_string(i),
                                  project + "-" + service + "-" + std::to_string(i / 32 + 1),
                                  i % 3 != 0, project, service);
        c.image = "registry.example.internal:5000/" + project + "/" + service + ":2024.11." +
                  std::to_string(i);
        c.ports = std::vector<DockerPort>{fixturePort("0.0.0.0", 8000 + i, 18000 + i)};
        if (i == 5) {
            c.image = longImageReference;
            c.command = unbrokenCommand;
        }
        result.push_back(std::move(c));
    }
    return result;
}

// `count` containers spread over `projects` Compose projects, a third of them stopped.
inline std::vector<DockerContainerSummary> manyContainers(int count, int projects) {
    std::vector<DockerContainerSummary> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string project = "project-" + std::to_string(i % projects);
        auto c = fixtureContainer("container-" + std::to_string(i),
                                  project + "-service-" + std::to_string(i), i % 3 != 0, project,
                                  "service-" + std::to_string(i));
        c.ports = std::vector<DockerPort>{fixturePort("0.0.0.0", 80, 20000 + i)};
        result.push_back(std::move(c));
    }
    return result;
}

} // namespace tidewell::test
